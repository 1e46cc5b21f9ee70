"""The CSV files read back by Python's csv module and by sqlite3's
.import --csv, every row matching the chip definition document."""
import csv
import os
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import gen_util

COLUMNS = ["key", "name", "register", "bits", "type", "default", "minimum", "maximum", "step",
           "unit", "description"]


def document():
    return ElementTree.parse(os.path.join(gen_util.SOURCE, "chipdef", "vqc24680.xml")).getroot()


class CsvTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.paths = gen_util.generate(cls.folder.name)
        cls.rows = {}
        for kind in ("csv-registers", "csv-features"):
            with open(cls.paths[kind], newline="") as f:
                reader = csv.reader(f, strict=True)
                cls.rows[kind] = list(reader)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_rows_match_the_registers_of_the_document(self):
        rows = self.rows["csv-registers"]
        self.assertEqual(rows[0], COLUMNS)
        registers = document().find("REGISTERS").findall("REGISTER")
        self.assertEqual(len(rows) - 1, len(registers))
        for row, element in zip(rows[1:], registers):
            with self.subTest(register=element.get("LEXNAME")):
                self.assertEqual(len(row), len(COLUMNS))
                self.assertEqual(row[0], element.get("LEXNAME").rstrip())
                self.assertEqual(row[1], element.get("NAME"))
                self.assertEqual(int(row[2], 16), int(element.get("REG"), 16))
                self.assertEqual(int(row[5], 16), int(element.get("DEFAULT", "0"), 16))
                self.assertEqual(row[10], element.get("DESC", ""))

    def test_rows_match_the_features_of_the_document(self):
        rows = self.rows["csv-features"]
        self.assertEqual(rows[0], COLUMNS)
        features = document().find("FEATURES").findall("FEATURE")
        self.assertEqual(len(rows) - 1, len(features))
        for row, element in zip(rows[1:], features):
            key = element.get("KEYNAME")
            with self.subTest(feature=key):
                self.assertEqual(row[0], key.lower().replace("-", ""))
                self.assertEqual(row[4], element.get("TYPE"))
                self.assertEqual(row[9], element.get("UNIT", ""))
                self.assertEqual(row[10], element.get("DESC", ""))
                reg = element.get("REG")
                if reg is None or reg == "span":
                    self.assertEqual(row[2], reg or "")
                elif "NEEDCODE" not in element.attrib:
                    self.assertEqual(int(row[2], 16), int(reg, 16))
                # Limits the document states are the ones written, in the
                # feature's units; the rest are computed from the field.
                if element.get("TYPE") in ("numb", "addr", "freq") and "NEEDCODE" not in element.attrib:
                    for column, attribute in ((6, "MIN"), (7, "MAX"), (8, "STEP")):
                        if attribute in element.attrib:
                            self.assertEqual(int(row[column]), int(element.get(attribute), 16))

    def test_quoting_survives_commas_quotes_and_blanks(self):
        by_key = {row[0]: row for row in self.rows["csv-features"][1:]}
        self.assertEqual(by_key["hdp"][9], " pixels")  # the leading blank is kept
        self.assertEqual(by_key["hdp"][2:5], ["0x0144", "8:0", "numb"])
        with open(self.paths["csv-features"], "rb") as f:
            raw = f.read()
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""))  # records end CRLF, no bare LF
        self.assertIn(b'" pixels"', raw)
        quoted = [row for row in self.rows["csv-features"][1:] if "," in row[10] or '"' in row[10]]
        self.assertTrue(quoted, "the document has descriptions that need quoting")

    def test_sqlite_imports_the_same_rows(self):
        database = os.path.join(self.folder.name, "chip.db")
        script = (".import --csv '%s' registers\n.import --csv '%s' features\n"
                  "select count(*) from registers;\nselect count(*) from features;\n"
                  "select key, register, bits, minimum, maximum, step from features where key = 'hdp';\n"
                  % (self.paths["csv-registers"], self.paths["csv-features"]))
        done = subprocess.run(["sqlite3", "-batch", database], input=script.encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stderr, b"")
        lines = done.stdout.decode().split("\n")
        self.assertEqual(int(lines[0]), len(self.rows["csv-registers"]) - 1)
        self.assertEqual(int(lines[1]), len(self.rows["csv-features"]) - 1)
        hdp = [row for row in self.rows["csv-features"] if row[0] == "hdp"][0]
        self.assertEqual(lines[2], "|".join([hdp[0], hdp[2], hdp[3], hdp[6], hdp[7], hdp[8]]))


if __name__ == "__main__":
    unittest.main()
