"""Helpers the tesk-gen tests share: paths, running the generator and TESK."""
import os
import re
import subprocess
import sys
import tempfile

GEN, TESK, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
del sys.argv[1:4]  # the rest goes to unittest


def run_gen(*args, cwd=None, stdout=subprocess.PIPE):
    return subprocess.run([GEN, *args], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)


def generate(folder, *extra):
    """Writes all four files into `folder`; returns their paths by option."""
    paths = {
        "header": os.path.join(folder, "vqc.h"),
        "tables": os.path.join(folder, "vqc_tables.c"),
        "csv-registers": os.path.join(folder, "registers.csv"),
        "csv-features": os.path.join(folder, "features.csv"),
    }
    args = list(extra)
    for option, path in paths.items():
        args += ["--" + option, path]
    done = run_gen(*args, cwd=folder)
    if done.returncode != 0:
        raise AssertionError("tesk-gen failed: " + done.stderr.decode())
    return paths


def run_tesk(lines, board):
    """Runs TESK on its own simulated board; the output of each CALC in order."""
    env = dict(os.environ, VQCBOARD=board)
    env.pop("VQCEMULATE", None)
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([TESK], input=("\n".join(lines) + "\nq\n").encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=folder,
                              env=env)
    for name in ("/dev/shm/orven corp." + board, "/dev/shm/24806QXEMutex" + board):
        if os.path.exists(name):
            os.remove(name)
    return re.findall(r"^([0-9A-F]+)h \(\d+t\)$", done.stdout.decode(), re.M)


def defines(header_text):
    """The header's object-like macros: name -> value text."""
    return dict(re.findall(r"^#define ([A-Za-z_][A-Za-z0-9_]*) ([^ \n(][^\n]*?)(?: /\*.*\*/)?$",
                           header_text, re.M))
