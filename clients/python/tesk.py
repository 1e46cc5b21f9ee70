"""Drives a TESK command server (tesk /serve:ADDRESS) from Python.

    from tesk import Tesk
    with Tesk("/run/user/1000/tesk.sock") as tesk:
        print(tesk.run("x 20").output)
        value = tesk.run("calc 2+3", check=True).result

One request is one command line; the server answers each with one JSON
object on one line: {"ok": bool, "output": str, "result": int|str|None}.
Standard library only.
"""

import json
import socket

__all__ = ["Tesk", "Reply", "TeskError"]


class TeskError(Exception):
    """A command line failed (raised by run(..., check=True))."""

    def __init__(self, line, reply):
        super().__init__(f"{line!r} failed: {reply.output.strip()}")
        self.line = line
        self.reply = reply


class Reply:
    """What one command line gave: its success, printed text and result value."""

    __slots__ = ("ok", "output", "result")

    def __init__(self, ok, output, result):
        self.ok = ok
        self.output = output
        self.result = result

    def __repr__(self):
        return f"Reply(ok={self.ok!r}, output={self.output!r}, result={self.result!r})"


def _connect(address, timeout):
    if address.startswith("tcp:"):
        rest = address[4:]
        host, _, port = rest.rpartition(":")
        host = host.strip("[]") or "127.0.0.1"
        if host == "localhost":
            host = "127.0.0.1"
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.settimeout(timeout)
        sock.connect((host, int(port)))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    else:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(timeout)
        sock.connect(address)
    return sock


class Tesk:
    """A connection to a TESK server: a Unix socket path or "tcp:PORT"."""

    def __init__(self, address, timeout=None):
        self._sock = _connect(address, timeout)
        self._reader = self._sock.makefile("rb")

    def run(self, line, check=False):
        """Runs one command line; with check=True a failure raises TeskError."""
        if "\n" in line:
            raise ValueError("one command line at a time: no line feed in it")
        self._sock.sendall(line.encode("ascii", "strict") + b"\n")
        reply = self._read_reply()
        if check and not reply.ok:
            raise TeskError(line, reply)
        return reply

    def _read_reply(self):
        raw = self._reader.readline()
        if not raw.endswith(b"\n"):
            raise ConnectionError("the TESK server closed the connection")
        answer = json.loads(raw)
        return Reply(answer["ok"], answer["output"], answer["result"])

    def close(self):
        self._reader.close()
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
