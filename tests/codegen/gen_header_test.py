"""The header and tables compile as C99 and C++17, their names are unique
and stable, and a C program using them computes the register values TESK's
own SET gives."""
import os
import re
import subprocess
import tempfile
import unittest

import gen_util

C_FLAGS = [["gcc", "-std=c99", "-Wall", "-Werror", "-pedantic"],
           ["g++", "-std=c++17", "-Wall", "-Werror", "-pedantic", "-x", "c++"]]

# (feature, SET argument in TESK, the field value the C program puts in)
SETTINGS = [
    ("hdp", "320t", "159"),
    ("vdp", "240t", "239"),
    ("plllockrange", '"80 MHz to 120 MHz"', "VQC24680_PLLLOCKRANGE_V_80_MHZ_TO_120_MHZ"),
    ("pllnd", "20t", "20"),
    ("chargepump", "3", "2"),
    ("rotate", "180t", "2"),
    ("mirror", "1", "1"),
    ("mainargbysaddr", "1200h", "0x12"),
    ("hdp", "480t", "239"),
]


class HeaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.paths = gen_util.generate(cls.folder.name)
        with open(cls.paths["header"]) as f:
            cls.header = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_compiles_as_c99_and_cpp17(self):
        for flags in C_FLAGS:
            for path in (self.paths["header"], self.paths["tables"]):
                with self.subTest(compiler=flags[0], file=os.path.basename(path)):
                    language = [] if path.endswith(".c") or "-x" in flags else ["-x", "c"]
                    done = subprocess.run(flags + language + ["-c", path, "-o", os.devnull],
                                          stderr=subprocess.PIPE)
                    self.assertEqual(done.returncode, 0, done.stderr.decode())

    def test_names_are_unique_valid_and_stable(self):
        names = re.findall(r"^#define (\S+?)[ (]", self.header, re.M)
        self.assertEqual(len(names), len(set(names)))
        for name in names:
            self.assertRegex(name, r"^VQC24680_[A-Z0-9_]+$")
        with tempfile.TemporaryDirectory() as again:
            with open(gen_util.generate(again)["header"]) as f:
                self.assertEqual(f.read(), self.header)
        macros = gen_util.defines(self.header)
        # Registers sharing a LEXNAME carry their index; features sharing a key are numbered.
        self.assertEqual(macros["VQC24680_REG_3D_EDGE_ENH_0920"], "0x0920u")
        self.assertEqual(macros["VQC24680_REG_3D_EDGE_ENH_092C"], "0x092Cu")
        self.assertNotIn("VQC24680_REG_3D_EDGE_ENH", macros)
        self.assertEqual(macros["VQC24680_GPIOH22C_MASK"], "0x00000040u")
        self.assertEqual(macros["VQC24680_GPIOH22C_2_MASK"], "0x00000080u")
        # A key starting with a digit still makes a valid name.
        self.assertIn("VQC24680_3DMEM_MASK", macros)
        # Read and write names of one setting both stand for it.
        self.assertEqual(macros["VQC24680_HDP_MASK"], "0x000001FFu")
        self.assertEqual(macros["VQC24680_HDP_SHIFT"], "0u")
        self.assertEqual(macros["VQC24680_HDP_WIDTH"], "9u")
        self.assertEqual(macros["VQC24680_HDP_STEP"], "2u")

    def test_c_program_computes_what_tesk_sets(self):
        macros = gen_util.defines(self.header)
        register_of = {value: name for name, value in macros.items()
                       if name.startswith("VQC24680_REG_") and name + "_DEFAULT" in macros}
        lines = ['#include <stdio.h>', '#include "vqc.h"', "int main(void) {"]
        declared = set()
        tesk = []
        for key, argument, field in SETTINGS:
            feature = "VQC24680_" + key.upper()
            index = macros[feature + "_REG"]
            variable = "r" + index
            if variable not in declared:
                declared.add(variable)
                lines.append("    uint32_t %s = %s_DEFAULT & 0xFFFFu;" % (variable, register_of[index]))
            lines.append("    %s = VQC24680_FIELD_SET(%s, %s, %s);" % (variable, variable, feature, field))
            lines.append('    printf("%%X\\n", (unsigned)%s);' % variable)
            tesk += ["set %s %s" % (key, argument), "calc reg[%s]" % index[2:-1]]
        lines += ["    return 0;", "}"]
        folder = self.folder.name
        with open(os.path.join(folder, "values.c"), "w") as f:
            f.write("\n".join(lines) + "\n")
        program = os.path.join(folder, "values")
        subprocess.run(["gcc", "-std=c99", "-Wall", "-Werror", "-pedantic", "-I", folder,
                        os.path.join(folder, "values.c"), self.paths["tables"], "-o", program],
                       check=True)
        computed = subprocess.run([program], stdout=subprocess.PIPE, check=True).stdout.split()
        expected = gen_util.run_tesk(tesk, "gen%d" % os.getpid())
        self.assertEqual(len(expected), len(SETTINGS))
        self.assertEqual([c.decode() for c in computed], expected)


if __name__ == "__main__":
    unittest.main()
