#!/usr/bin/env python3
"""Runs the print filter as a print system does: job user title copies options [file]."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Four pages: letter, letter, a landscape 792 x 612 and a 200 x 50 label.
PAGE_SIZES = [(612, 792), (612, 792), (792, 612), (200, 50)]


def fixture_pdf():
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
                   b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(len(PAGE_SIZES))), len(PAGE_SIZES))]
    for i, (w, h) in enumerate(PAGE_SIZES):
        content = b"0 0 1 rg 10 10 %d %d re f" % (w - 20, h - 20)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R >>" % (w, h, 4 + 2 * i))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content) + 1, content))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def dsc(postscript, keyword):
    """The values of the document's %%keyword: lines."""
    return re.findall(rb"(?m)^%%" + keyword.encode() + rb": ([^\r\n]*)", postscript)


class FilterTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velpra-cups-")
        self.tmpdir = os.path.join(self.folder, "tmp")
        os.mkdir(self.tmpdir)
        self.pdf = os.path.join(self.folder, "four.pdf")
        with open(self.pdf, "wb") as f:
            f.write(fixture_pdf())

    def tearDown(self):
        shutil.rmtree(self.folder)

    def run_filter(self, options="", file=None, stdin=None, copies="1", args=None):
        argv = args if args is not None else ["7", "user", "title", copies, options] + ([file] if file else [])
        env = dict(os.environ, TMPDIR=self.tmpdir)
        result = subprocess.run([ARGS.filter] + argv, input=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=120)
        # Every line is for the print system, none is left for the temporary copy.
        for line in result.stderr.decode(errors="replace").splitlines():
            self.assertRegex(line, r"^(INFO|ERROR|DEBUG): ")
        self.assertEqual(os.listdir(self.tmpdir), [])
        return result

    def assertSucceeds(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertIn(b"INFO: ", result.stderr)
        self.assertNotIn(b"ERROR: ", result.stderr)
        self.assertTrue(result.stdout.startswith(b"%!PS-Adobe-3.0\n"))
        self.assertTrue(result.stdout.endswith(b"%%EOF\n"))

    def test_file_and_standard_input_give_the_same_document(self):
        from_file = self.run_filter(file=self.pdf)
        with open(self.pdf, "rb") as f:
            from_stdin = self.run_filter(stdin=f.read())
        for result in (from_file, from_stdin):
            self.assertSucceeds(result)
            self.assertEqual(dsc(result.stdout, "Pages"), [b"4"])
        undated = [re.sub(rb"%%CreationDate: [^\n]*\n", b"", r.stdout) for r in (from_file, from_stdin)]
        self.assertEqual(undated[0], undated[1])
        # Each page asks for its own size.
        self.assertEqual(dsc(from_file.stdout, "PageMedia"),
                         [b"%dx%d" % size for size in PAGE_SIZES])

    def test_options_reach_the_document(self):
        cases = [
            # options, copies, %%Page: lines, sheet, duplex feature or None
            ("page-ranges=2-3 media=a4 fit-to-page sides=two-sided-long-edge", "1",
             [b"2 1", b"3 2"], b"595x842", b"DuplexNoTumble"),
            ("page-ranges=3- PageSize=Letter Duplex=DuplexTumble", "1", [b"3 1", b"4 2"], b"612x792",
             b"DuplexTumble"),
            ("media=Custom.300x400 page-set=even nosides", "2", [b"2 1", b"4 2", b"2 3", b"4 4"], b"300x400",
             None),
        ]
        for options, copies, pages, sheet, duplex in cases:
            with self.subTest(options):
                result = self.run_filter(options, file=self.pdf, copies=copies)
                self.assertSucceeds(result)
                ps = result.stdout
                self.assertEqual(dsc(ps, "Pages"), [str(len(pages)).encode()])
                self.assertEqual(dsc(ps, "Page"), pages)
                self.assertEqual([m.split()[0] for m in dsc(ps, "DocumentMedia")], [sheet])
                self.assertEqual(set(dsc(ps, "PageMedia")), {sheet})
                features = [f.split()[1] for f in dsc(ps, "BeginFeature") if f.startswith(b"*Duplex")]
                self.assertEqual(features, [duplex] if duplex else [])
                self.assertEqual(result.stderr.count(b"INFO: printing page"), len(pages))

    def test_fit_to_page_enlarges_and_shrinks(self):
        # The 200 x 50 label on a4: enlarged to the sheet's width with
        # fit-to-page, left at its size without.
        for options, scale in (("page-ranges=4 media=a4 fit-to-page", 595 / 200), ("page-ranges=4 media=a4", 1)):
            with self.subTest(options):
                result = self.run_filter(options, file=self.pdf)
                self.assertSucceeds(result)
                found = re.search(rb"\[([\d.]+) 0 0 [\d.]+ [-\d.]+ [-\d.]+\] concat\n", result.stdout)
                self.assertIsNotNone(found)
                self.assertAlmostEqual(float(found.group(1)), scale, places=3)

    def test_failures_say_why_and_exit_1(self):
        with open(os.path.join(self.folder, "bad.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\nthis is no document\n")
        cases = [
            ("not a PDF", dict(file=os.path.join(self.folder, "bad.pdf")), b"ERROR: cannot open the document"),
            ("empty input", dict(stdin=b""), b"ERROR: cannot open the document"),
            ("missing file", dict(file=os.path.join(self.folder, "none.pdf")), b"No such file or directory"),
            ("folder", dict(file=self.folder), b"Is a directory"),
            ("device", dict(file=os.devnull), b"ERROR: cannot open the document"),
            ("pages outside", dict(options="page-ranges=9-12", file=self.pdf), b"ERROR: the pages chosen"),
            ("bad ranges", dict(options="page-ranges=3-1", file=self.pdf), b"ERROR: bad page-ranges"),
            ("bad copies", dict(copies="0", file=self.pdf), b"ERROR: bad number of copies"),
            ("too few arguments", dict(args=["1", "user", "title"]), b"ERROR: usage: "),
        ]
        for name, kwargs, message in cases:
            with self.subTest(name):
                result = self.run_filter(**kwargs)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                # Nothing that would print as a broken document.
                self.assertEqual(result.stdout, b"")

    @unittest.skipUnless(shutil.which("gs"), "Ghostscript not installed")
    def test_ghostscript_prints_every_sheet_at_its_size(self):
        result = self.run_filter("page-ranges=2-4 media=a4 sides=two-sided-long-edge", file=self.pdf)
        self.assertSucceeds(result)
        ps = os.path.join(self.folder, "out.ps")
        with open(ps, "wb") as f:
            f.write(result.stdout)
        gs = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(gs.returncode, 0, gs.stderr)
        boxes = re.findall(rb"%%HiResBoundingBox: ([-\d. ]+)", gs.stderr)
        self.assertEqual(len(boxes), 3, gs.stderr)
        for box in boxes:
            x0, y0, x1, y1 = map(float, box.split())
            # Everything painted lies on the a4 sheet (a margin for rounding).
            self.assertGreaterEqual(min(x0, y0), -1)
            self.assertLessEqual(x1, 596)
            self.assertLessEqual(y1, 843)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--filter", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
