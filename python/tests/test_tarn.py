"""The Python module over libtarn: reading, lookups, suggestions, changes,
conversion and the errors, against dictionaries made by the tarn command
(TARN_EXE)."""

import os
import shutil
import subprocess
import tempfile
import unittest

import tarn

TARN = os.environ.get("TARN_EXE", "tarn")
WORDS = ["dog", "London", "NASA", "etc.", "cat", "cut", "dot", "dig", "doge", "camión"]


class TarnModuleTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.file = os.path.join(self.dir, "user.dic")
        words = os.path.join(self.dir, "words.txt")
        with open(words, "w", encoding="utf-8") as f:
            f.write("\n".join(WORDS) + "\n")
        subprocess.run([TARN, "create", "--language", "4", "--input", words, self.file], check=True,
                       capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_iteration_gives_every_word_as_tarn_list_does(self):
        listed = subprocess.run([TARN, "list", self.file], check=True, capture_output=True,
                                text=True).stdout.splitlines()
        with tarn.open(self.file) as d:
            self.assertEqual(list(d), listed)
            self.assertEqual(sorted(w for w, _ in d.words()), sorted(WORDS))
            info = d.info()
        self.assertEqual((info.revision, info.language, info.words), ("5", 4, len(WORDS)))

    def test_lookup_and_membership_follow_the_checkers_rules(self):
        cases = [("dog", True, True, "dog"), ("DOG", True, True, "dog"), ("london", True, False, "London"),
                 ("CAMIÓN", True, True, "camión"), ("etc", True, False, "etc."), ("horse", False, False, None)]
        with tarn.open(self.file) as d:
            for given, found, accepted, stored in cases:
                e = d.lookup(given)
                self.assertEqual((e.found, e.accepted, e.stored), (found, accepted, stored), given)
                self.assertEqual(given in d, accepted)

    def test_suggest_puts_the_nearest_word_first(self):
        with tarn.open(self.file) as d:
            self.assertEqual(d.suggest("camon", 3)[0], "camión")
            self.assertEqual(d.suggest("dogo", 1), ["dog"])
            self.assertLessEqual(len(d.suggest("dot", 2)), 2)
            self.assertNotIn("dot", d.suggest("dot"))

    def test_changes_are_written_by_commit_only(self):
        with tarn.open(self.file, change=True) as d:
            d.add("horse")
            d.remove("cut")
            self.assertEqual(d.staged, 2)
            with tarn.open(self.file) as reader:
                self.assertFalse(reader.lookup("horse").found)
            d.commit()
            self.assertTrue(d.lookup("horse").accepted)
            self.assertFalse(d.lookup("cut").found)
            self.assertTrue(d.check(strict=True).sound)

    def test_a_replaced_file_refuses_the_commit_with_its_status(self):
        with tarn.open(self.file, change=True) as a, tarn.open(self.file, change=True) as b:
            b.add("zebra")
            b.commit()
            a.add("yak")
            with self.assertRaises(tarn.Error) as caught:
                a.commit()
            self.assertEqual(caught.exception.name, "changed")
            self.assertIn("changed since it was opened", caught.exception.reason)

    def test_errors_carry_status_and_reason(self):
        with self.assertRaises(tarn.Error) as caught:
            tarn.open(os.path.join(self.dir, "absent.dic"))
        self.assertEqual((caught.exception.name, caught.exception.reason), ("cannot_open", "no such file"))
        with tarn.open(self.file) as d:
            with self.assertRaises(tarn.Error) as caught:
                d.add("horse")
            self.assertEqual(caught.exception.name, "read_only")
            with self.assertRaises(tarn.Error) as caught:
                d.lookup("日本")
            self.assertEqual(caught.exception.name, "bad_word")

    def test_convert_leaves_a_current_file_alone(self):
        report = tarn.convert(self.file)
        self.assertFalse(report.converted)
        self.assertEqual(report.status, 0)


if __name__ == "__main__":
    unittest.main()
