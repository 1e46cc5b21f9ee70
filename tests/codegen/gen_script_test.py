"""A script run before generating changes the tables exactly where it should,
and the failures leave no file behind."""
import difflib
import os
import stat
import tempfile
import unittest

import gen_util


def changed_lines(before, after):
    """The lines removed and added between two texts, each in order."""
    removed, added = [], []
    for line in difflib.ndiff(before.splitlines(), after.splitlines()):
        if line.startswith("- "):
            removed.append(line[2:])
        elif line.startswith("+ "):
            added.append(line[2:])
    return removed, added


def tables_after(script_text):
    with tempfile.TemporaryDirectory() as folder:
        args = []
        if script_text is not None:
            with open(os.path.join(folder, "panel.txt"), "w") as f:
                f.write(script_text)
            args = ["--script", "panel.txt"]
        paths = gen_util.generate(folder, *args)
        with open(paths["tables"]) as f:
            return f.read()


class ScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tables_after(None)

    def test_panel_settings_change_their_rows_only(self):
        cases = [
            # (script, lines removed, lines added); hdp and vdp store (value / 2 - 1)
            # and (value - 1) in the low bits of 0144h and 0158h.
            ("set hdp 400t\n", ["    {0x0144u, 0x0140u}, /* LCD1_HDP */"],
             ["    {0x0144u, 0x00C7u}, /* LCD1_HDP */"]),
            ("set vdp 300t\n", ["    {0x0158u, 0x00F0u}, /* LCD1_VDP */"],
             ["    {0x0158u, 0x012Bu}, /* LCD1_VDP */"]),
            ("set hdp 400t\nset vdp 300t\n",
             ["    {0x0144u, 0x0140u}, /* LCD1_HDP */", "    {0x0158u, 0x00F0u}, /* LCD1_VDP */"],
             ["    {0x0144u, 0x00C7u}, /* LCD1_HDP */", "    {0x0158u, 0x012Bu}, /* LCD1_VDP */"]),
            ('set cfgdesc "Bring-up */ board, rev B"\n',
             [" * Configuration: (no description) */"],
             [" * Configuration: Bring-up * / board, rev B */"]),
        ]
        for script, removed, added in cases:
            with self.subTest(script=script):
                self.assertEqual(changed_lines(self.base, tables_after(script)), (removed, added))

    def test_lcd_sequence_replaces_the_lcd1_table_alone(self):
        after = tables_after('set lcdseq "c11 d120 c29 p1(on)"\n')
        start = after.index("\nconst uint32_t vqc24680_lcd1_sequence[")
        end = after.index("/* LCD2 initialisation sequence")
        self.assertEqual(after[start:end],
                         "\nconst uint32_t vqc24680_lcd1_sequence[5] = {\n"
                         "    0x10000011u, /* command 11h */\n"
                         "    0x40000078u, /* delay 120 ms */\n"
                         "    0x10000029u, /* command 29h */\n"
                         "    0x20000001u, /*   parameter 1h (on) */\n"
                         "    0x00000000u /* end of table */\n"
                         "};\n"
                         "const unsigned int vqc24680_lcd1_sequence_count = 4u;\n\n")
        base_start = self.base.index("\nconst uint32_t vqc24680_lcd1_sequence[")
        base_end = self.base.index("/* LCD2 initialisation sequence")
        self.assertEqual(after[:start], self.base[:base_start])
        self.assertEqual(after[end:], self.base[base_end:])


class FailureTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        with open(os.path.join(self.dir, "bad.txt"), "w") as f:
            f.write("set nosuchfeature 1\n")
        with open(os.path.join(self.dir, "old.h"), "w") as f:
            f.write("old contents\n")
        os.mkdir(os.path.join(self.dir, "locked"))
        os.chmod(os.path.join(self.dir, "locked"), stat.S_IRUSR | stat.S_IXUSR)

    def tearDown(self):
        os.chmod(os.path.join(self.dir, "locked"), stat.S_IRWXU)
        self.folder.cleanup()

    def test_failures_exit_1_with_a_message_and_leave_no_file(self):
        cases = [
            (["--headers", "x.h"], "unknown option '--headers'"),
            (["--header"], "--header needs a value"),
            ([], "nothing to write"),
            (["--script", "missing.txt", "--header", "old.h"], "the script 'missing.txt' failed"),
            (["--script", "bad.txt", "--header", "old.h"], "the script 'bad.txt' failed"),
            (["--header", "/dev/full"], "cannot write '/dev/full': No space left on device"),
            (["--header", "no/such/dir/x.h"], "cannot write 'no/such/dir/x.h'"),
            (["--csv-features", "locked/f.csv"], "cannot write 'locked/f.csv'"),
            (["--header", "old.h", "--tables", "/dev/full"], "cannot write '/dev/full'"),
        ]
        if os.geteuid() == 0:
            cases.remove(cases[7])  # root writes into any folder
        for args, message in cases:
            with self.subTest(args=args):
                before = sorted(os.listdir(self.dir))
                with open(os.path.join(self.dir, "old.h")) as f:
                    old = f.read()
                done = gen_util.run_gen(*args, cwd=self.dir)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                if "/dev/full" not in args or "old.h" not in args:
                    with open(os.path.join(self.dir, "old.h")) as f:
                        self.assertEqual(f.read(), old)
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_standard_output_carries_the_file_and_its_failure(self):
        done = gen_util.run_gen("--csv-registers", "-", "--script", "ok.txt", cwd=self.dir)
        self.assertEqual(done.returncode, 1)  # ok.txt does not exist yet
        with open(os.path.join(self.dir, "ok.txt"), "w") as f:
            f.write("set hdp 400t\n")
        done = gen_util.run_gen("--csv-registers", "-", "--script", "ok.txt", cwd=self.dir)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith(b"key,name,register,"))
        self.assertIn(b"hdp", done.stderr)  # TESK's own messages keep off the file
        with open("/dev/full", "wb") as full:
            done = gen_util.run_gen("--header", "-", cwd=self.dir, stdout=full)
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot write the standard output", done.stderr.decode())

    def test_written_file_gets_the_mode_of_a_new_file(self):
        old_mask = os.umask(0o022)
        try:
            self.assertEqual(gen_util.run_gen("--header", "new.h", cwd=self.dir).returncode, 0)
        finally:
            os.umask(old_mask)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.dir, "new.h")).st_mode), 0o644)


if __name__ == "__main__":
    unittest.main()
