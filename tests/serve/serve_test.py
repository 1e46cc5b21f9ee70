"""TESK's command server driven by its Python client, on emulated boards.

usage: serve_test.py path/to/tesk path/to/clients/python [unittest args]
"""
import glob
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TESK, CLIENT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
del sys.argv[1:3]
sys.path.insert(0, CLIENT)
from tesk import Tesk, TeskError  # noqa: E402

STARTUP_SECONDS = 10


class Server:
    """One `tesk /serve:ADDRESS` process in a private folder, on its own board."""

    count = 0

    def __init__(self, address=None, emulate="usb", extra=()):
        Server.count += 1
        self.board = f"serve{os.getpid()}_{Server.count}"
        self.folder = tempfile.mkdtemp(prefix="tesk-serve-")  # mode 0700
        self.address = address or os.path.join(self.folder, "tesk.sock")
        env = dict(os.environ, VQCBOARD=self.board, VQCEMULATE=emulate)
        env.pop("VQCTRACE", None)
        self.process = subprocess.Popen([TESK, "/serve:" + self.address, *extra],
                                        cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.banner = ""
        deadline = time.monotonic() + STARTUP_SECONDS
        while "serves command lines on" not in self.banner:
            line = self.process.stdout.readline().decode()
            if not line or time.monotonic() > deadline:
                break
            self.banner += line

    def where(self):
        """The address a client connects to, from what the server said."""
        marker = "serves command lines on "
        text = self.banner[self.banner.index(marker) + len(marker):].strip().rstrip(".")
        if text.startswith("tcp "):
            return "tcp:" + text[4:]
        return self.address

    def client(self):
        return Tesk(self.where(), timeout=20)

    def path(self, name):
        return os.path.join(self.folder, name)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(STARTUP_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        rest = self.process.stdout.read().decode()
        self.process.stdout.close()
        for name in glob.glob(f"/dev/shm/*{self.board}"):
            os.unlink(name)
        return rest


class ServeTest(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.assertIn("serves command lines on unix socket", self.server.banner)

    def tearDown(self):
        self.server.stop()

    def test_registers_and_results(self):
        with self.server.client() as tesk:
            self.assertTrue(tesk.run("x 20 1234").ok)
            reply = tesk.run("x 20")
            self.assertEqual(reply.result, 0x1234)
            self.assertEqual(reply.output, "[20] > 1234  0001-0010-0011-0100b 4660t\n")
            self.assertEqual(tesk.run("calc 2+3").result, 5)
            self.assertEqual(tesk.run('calc "ab"').result, "ab")
            # A command that gives no result value, and the assignment form.
            self.assertIsNone(tesk.run("w 0 55").result)
            self.assertEqual(tesk.run("$v = calc 7*6").result, 0x2A)
            self.assertEqual(tesk.run("calc $v").result, 0x2A)
            # Statements share one line; SET keeps its class of output.
            reply = tesk.run("set $n 3; calc $n+1")
            self.assertTrue(reply.ok)
            self.assertEqual(reply.result, 4)

    def test_script_with_a_loop(self):
        with open(self.server.path("count.txt"), "w") as f:
            f.write("VERBOSE SET:OFF\nSET $i 0\nWHILE ($i < 10t) DO SET $i $i+1\n"
                    'PRINT $i.st "\\n"\n')
        with self.server.client() as tesk:
            reply = tesk.run("count.txt")
            self.assertTrue(reply.ok, reply.output)
            self.assertEqual(reply.output.strip().splitlines()[-1], "10")

    def test_fload_fdump_round_trip(self):
        data = bytes((i * 7 + 3) & 0xFF for i in range(4096))
        with open(self.server.path("in.bin"), "wb") as f:
            f.write(data)
        with self.server.client() as tesk:
            # FLOAD streams through the memory window: 32 x 64 pixels of 16 bits.
            tesk.run("win mp sa=0 iw=32 ih=64 so=64", check=True)
            tesk.run("fload in.bin mem 0 .", check=True)
            tesk.run("fdump out.bin mem 0 L1000", check=True)
        with open(self.server.path("out.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_key_waits_behave_as_at_end_of_input(self):
        with self.server.client() as tesk:
            tesk.run("h 3", check=True)
            # The pager does not pause: all 32 rows come back.
            reply = tesk.run("d 0 L200")
            self.assertTrue(reply.ok)
            self.assertEqual(len(reply.output.splitlines()), 32)
            self.assertNotIn("more", reply.output)
            self.assertEqual(tesk.run("input key").result, "ESC")
            self.assertEqual(tesk.run("input line").result, "")
            # MODIFY mode gets no keys: it ends, and the server goes on.
            self.assertFalse(tesk.run("w 0").ok)
            self.assertTrue(tesk.run("x 20").ok)

    def test_failing_and_malformed_requests(self):
        with self.server.client() as tesk:
            reply = tesk.run("r zz")
            self.assertFalse(reply.ok)
            self.assertEqual(reply.output, "ERROR: 'zz' isn't a valid address.\n")
            with self.assertRaises(TeskError):
                tesk.run("r zz", check=True)
            self.assertFalse(tesk.run("x" * 256).ok)
            self.assertIn("longer than 255", tesk.run("r " + "1" * 5000).output)
            self.assertIn("no printable text", tesk.run("x 20\x01").output)
            # Raw bytes the client would not send: the connection stays usable.
            tesk._sock.sendall(b"\xff\xfe\n")
            self.assertFalse(tesk._read_reply().ok)
            self.assertTrue(tesk.run("x 20").ok)
            self.assertTrue(tesk.run("x 20\r").ok)  # a CR LF line end

    def test_clients_one_after_the_other(self):
        first = self.server.client()
        first.run("$shared = calc 5", check=True)
        second = self.server.client()  # connects, then waits its turn
        second._sock.sendall(b"calc $shared\n")
        second._sock.settimeout(0.5)
        with self.assertRaises(socket.timeout):
            second._sock.recv(1)
        first.close()
        second._sock.settimeout(20)
        self.assertEqual(second._read_reply().result, 5)
        second.close()

    def test_client_killed_mid_answer(self):
        with self.server.client() as tesk:
            tesk.run("$kept = calc 99", check=True)
        script = (f"import socket; s = socket.socket(socket.AF_UNIX); "
                  f"s.connect({self.server.address!r}); s.sendall(b'd 0 L100000\\n'); "
                  f"s.recv(10); import os; os._exit(0)")
        subprocess.run([sys.executable, "-c", script], check=True, timeout=20)
        with self.server.client() as tesk:
            self.assertEqual(tesk.run("calc $kept").result, 0x99)
            self.assertTrue(tesk.run("d 0 L10").ok)

    def test_socket_mode_and_quit(self):
        mode = stat.S_IMODE(os.stat(self.server.address).st_mode)
        self.assertEqual(mode, 0o600)
        with self.server.client() as tesk:
            self.assertTrue(tesk.run("q").ok)
        self.assertEqual(self.server.process.wait(STARTUP_SECONDS), 0)
        self.assertFalse(os.path.exists(self.server.address))


class AddressTest(unittest.TestCase):
    def test_sigterm_removes_the_socket(self):
        server = Server()
        try:
            self.assertTrue(os.path.exists(server.address))
            server.process.send_signal(signal.SIGTERM)
            self.assertEqual(server.process.wait(STARTUP_SECONDS), 0)
            self.assertFalse(os.path.exists(server.address))
        finally:
            server.stop()

    def test_tcp_listens_on_loopback_only(self):
        server = Server(address="tcp:0")
        try:
            self.assertIn("serves command lines on tcp 127.0.0.1:", server.banner)
            port = int(server.where().rsplit(":", 1)[1])
            with server.client() as tesk:
                self.assertEqual(tesk.run("calc 1+1").result, 2)
            # The listening socket's address, from the kernel's own table.
            listening = []
            with open("/proc/net/tcp") as table:
                for row in list(table)[1:]:
                    fields = row.split()
                    if fields[3] == "0A" and int(fields[1].split(":")[1], 16) == port:
                        listening.append(fields[1].split(":")[0])
            self.assertEqual(listening, ["0100007F"])
        finally:
            server.stop()

    def test_refused_addresses(self):
        world = tempfile.mkdtemp()
        os.chmod(world, 0o777)
        cases = [
            ("tcp:0.0.0.0:0", "listens on the loopback interface only"),
            ("tcp:192.168.1.1:5000", "listens on the loopback interface only"),
            ("tcp:70000", "is no TCP port"),
            (os.path.join(world, "tesk.sock"), "is not yours alone"),
            ("/nonexistent-folder/tesk.sock", "No such file or directory"),
        ]
        for address, message in cases:
            with self.subTest(address=address):
                server = Server(address=address)
                rest = server.stop()
                self.assertEqual(server.process.returncode, 1)
                self.assertIn("ERROR: Cannot serve on", server.banner + rest)
                self.assertIn(message, server.banner + rest)
        os.rmdir(world)

    def test_the_example_round_trip(self):
        server = Server()
        try:
            done = subprocess.run(
                [sys.executable, os.path.join(CLIENT, "example_fload_fdump.py"), server.address],
                cwd=server.folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                env=dict(os.environ, PYTHONPATH=CLIENT))
            self.assertEqual(done.returncode, 0, done.stdout.decode())
            self.assertIn("round trip matches", done.stdout.decode())
        finally:
            server.stop()

    def test_a_live_socket_is_not_taken_over(self):
        first = Server()
        try:
            second = Server(address=first.address)
            rest = second.stop()
            self.assertIn("in use by a running server", second.banner + rest)
            with first.client() as tesk:
                self.assertTrue(tesk.run("x 20").ok)
        finally:
            first.stop()


if __name__ == "__main__":
    unittest.main()
