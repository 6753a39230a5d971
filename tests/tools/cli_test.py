#!/usr/bin/env python3
"""Runs the velpra tool as a user would and checks exit statuses, files and output.

Group "usage" needs only a tool that starts; group "convert" needs one that
converts tests/data/sample.pdf.
"""
import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(args, stdin=None, env=None, cwd=None, stdout=subprocess.PIPE):
    full_env = dict(os.environ)
    full_env.pop("VELPRA_PASSWORD", None)
    full_env.update(env or {})
    return subprocess.run([ARGS.tool] + args, input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          env=full_env, cwd=cwd, timeout=120)


class ToolTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velpra-cli-")
        self.tmpdir = os.path.join(self.folder, "tmp")
        os.mkdir(self.tmpdir)
        self.sample = os.path.join(self.folder, "doc.pdf")
        shutil.copyfile(ARGS.sample, self.sample)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def assertStatus(self, result, status):
        self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace"))

    def assertNoTemporaryFiles(self):
        self.assertEqual(os.listdir(self.tmpdir), [])


class UsageTest(ToolTestCase):
    def test_help_and_version(self):
        result = run(["--help"])
        self.assertStatus(result, 0)
        for text in (b"Usage: velpra [options] input.pdf [output.ps]", b"Exit status", b"--pages",
                     b"--strict", b"--stop-on-error"):
            self.assertIn(text, result.stdout)
        result = run(["--version"])
        self.assertStatus(result, 0)
        self.assertRegex(result.stdout, rb"^velpra \d+\.\d+\.\d+\n")
        # The build tree's codec module sits beside the tool, which has the
        # converter built in.
        expected = os.path.realpath(ARGS.codec_dir).encode() + b"/\n"
        self.assertIn(b"codec module folder: " + expected, result.stdout)
        self.assertIn(b"converter: built in\n", result.stdout)
        self.assertNotIn(b"library folder", result.stdout)

    def test_help_readme_and_manual_list_every_option(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        with open(os.path.join(source, "doc", "velpra.1"), encoding="utf-8") as f:
            manual = f.read().replace("\\", "")  # roff escapes its hyphens
        help_text = run(["--help"]).stdout.decode()
        for option in ("-f", "-l", "--pages", "--password", "--password-file", "--paper", "--noshrink",
                       "--expand", "--nocenter", "--duplex", "--eps", "--codec-dir", "--strict",
                       "--stop-on-error", "--quiet", "--version", "--help"):
            with self.subTest(option):
                self.assertIn(option + " ", help_text)
                self.assertIn("`" + option, readme)
                self.assertIn(option, manual)
                # and the tool knows it: an unknown option would be a usage error naming it
                value = ["a4"] if option == "--paper" else ["1"] if option in ("-f", "-l", "--pages",
                        "--password", "--password-file", "--codec-dir") else []
                result = run([option] + value + [self.path("missing.pdf")])
                self.assertNotIn(b"unknown option", result.stderr)

    def test_usage_errors_exit_1_and_write_nothing(self):
        cases = [
            [],
            ["--bogus", "doc.pdf"],
            ["-f", "x", "doc.pdf"],
            ["--pages", "2-,1", "doc.pdf"],
            ["--pages", "1", "-l", "2", "doc.pdf"],
            ["doc.pdf", "a.ps", "b.ps"],
            ["--password", "x" * 1025, "doc.pdf"],
            ["--password-file", "missing.txt", "doc.pdf"],
            ["doc.pdf", "doc.pdf"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(args, cwd=self.folder)
                self.assertStatus(result, 1)
                self.assertTrue(result.stderr.startswith(b"velpra: "), result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.folder)), ["doc.pdf", "tmp"])

    def test_long_password_is_refused_from_every_source(self):
        long_password = "p" * 1025
        pw_file = self.write("pw.txt", long_password.encode() + b"\n")
        for args, env in (([], {"VELPRA_PASSWORD": long_password}),
                          (["--password-file", pw_file], {})):
            with self.subTest(args=args):
                result = run(args + [self.sample], env=env)
                self.assertStatus(result, 1)
                self.assertIn(b"longer than 1024 bytes", result.stderr)
                self.assertFalse(os.path.exists(self.path("doc.ps")))

    def test_missing_codec_module_fails_to_start(self):
        result = run(["--codec-dir", self.path("nowhere"), self.sample])
        self.assertStatus(result, 2)
        self.assertIn(b"codec module", result.stderr)
        self.assertIn(b"-4089", result.stderr)
        self.assertFalse(os.path.exists(self.path("doc.ps")))

    def test_unopenable_input_and_output(self):
        result = run([self.path("missing.pdf")])
        self.assertStatus(result, 2)
        self.assertFalse(os.path.exists(self.path("missing.ps")))
        result = run([self.sample, self.path("no/such/dir/out.ps")])
        self.assertStatus(result, 4)
        self.assertIn(b"cannot create output file", result.stderr)

    def test_standard_input_copy_is_removed_on_failure(self):
        result = run(["-", "-"], stdin=b"not a PDF at all\n", env={"TMPDIR": self.tmpdir})
        self.assertStatus(result, 2)
        self.assertEqual(result.stdout, b"")
        self.assertNoTemporaryFiles()


def page_count(postscript):
    return sum(1 for line in postscript.split(b"\n") if line.startswith(b"%%Page:"))


# Bytes of the sample replaced by as many others, so that every offset and
# Length stays right: damaged content on page 1, and a page tree without pages.
PAGE_1_COMMENT = b"% Page 1: filled and stroked shapes"
DAMAGED_PAGE_1 = b") 9 l EGS9 gs".ljust(len(PAGE_1_COMMENT))
TWO_KIDS = b"/Kids [3 0 R 5 0 R] /Count 2"
NO_KIDS = b"/Kids [           ] /Count 0"


class ConvertTest(ToolTestCase):
    def convert(self, args, **kwargs):
        result = run(args, **kwargs)
        self.assertStatus(result, 0)
        return result

    def assertWellFormed(self, postscript, pages):
        self.assertTrue(postscript.startswith(b"%!PS-Adobe-3.0"), postscript[:40])
        for comment in (b"%%LanguageLevel: 3", b"%%DocumentData: Binary", b"%%CreationDate: ",
                        b"%%BeginProlog", b"%%EndProlog", b"%%BeginSetup", b"%%EndSetup", b"%%Trailer"):
            self.assertIn(b"\n" + comment, postscript)
        self.assertTrue(postscript.rstrip().endswith(b"%%EOF"), postscript[-40:])
        self.assertEqual(page_count(postscript), pages)
        # %%Pages tells the pages written, whose ordinals count 1, 2, 3 ...
        self.assertIn(b"\n%%%%Pages: %d\n" % pages, postscript)
        ordinals = [int(line.split()[-1]) for line in postscript.split(b"\n") if line.startswith(b"%%Page:")]
        self.assertEqual(ordinals, list(range(1, pages + 1)))

    def test_default_output_name_and_ghostscript_runs_it(self):
        self.convert(["-q", "doc.pdf"], cwd=self.folder)
        with open(self.path("doc.ps"), "rb") as f:
            postscript = f.read()
        self.assertWellFormed(postscript, 2)
        gs = shutil.which("gs")
        if gs is None:
            self.skipTest("Ghostscript not installed")
        result = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                                 self.path("doc.ps")], capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn(b"Error", result.stdout + result.stderr)

    def test_page_choices(self):
        cases = [
            (["--pages", "2,1-2,2"], 4),
            (["--pages", "2-1"], 2),
            (["-f", "2"], 1),
            (["-l", "1"], 1),
            (["-f", "0", "-l", "99"], 2),
        ]
        for args, pages in cases:
            with self.subTest(args=args):
                result = self.convert(args + [self.sample, "-"])
                self.assertWellFormed(result.stdout, pages)

    def test_eps_is_one_page_at_its_bounding_box(self):
        result = self.convert(["--eps", "-f", "2", "-l", "2", self.sample, "-"])
        eps = result.stdout
        self.assertTrue(eps.startswith(b"%!PS-Adobe-3.0 EPSF-3.0\n"), eps[:40])
        self.assertIn(b"\n%%BoundingBox: 0 0 612 792\n", eps)
        self.assertIn(b"\n%%Pages: 1\n", eps)
        self.assertNotIn(b"PageSize", eps)
        self.assertNotIn(b"%%DocumentMedia", eps)
        result = run(["--eps", self.sample, self.path("doc.eps")])
        self.assertStatus(result, 1)
        self.assertIn(b"--eps writes one page, but 2 pages are chosen", result.stderr)
        self.assertFalse(os.path.exists(self.path("doc.eps")))
        gs = shutil.which("gs")
        if gs is None:
            self.skipTest("Ghostscript not installed")
        placed = self.write("page2.eps", eps)
        rendered = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=bbox",
                                   placed], capture_output=True, timeout=120)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertNotIn(b"Error", rendered.stdout + rendered.stderr)

    def test_pages_outside_the_document_are_refused(self):
        for args, message in ((["--pages", "1,3"], b"page 3 is outside"),
                              (["-f", "3"], b"first page 3 is after last page 2")):
            with self.subTest(args=args):
                result = run(args + [self.sample])
                self.assertStatus(result, 1)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.path("doc.ps")))

    def test_standard_input_gives_the_same_pages(self):
        with open(self.sample, "rb") as f:
            result = self.convert(["-", "-"], stdin=f.read(), env={"TMPDIR": self.tmpdir})
        self.assertWellFormed(result.stdout, 2)
        self.assertNoTemporaryFiles()

    def test_write_failures_exit_4(self):
        if os.path.exists("/dev/full"):
            result = run([self.sample, "/dev/full"])
            self.assertStatus(result, 4)
            self.assertIn(b"No space left on device", result.stderr)
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = run([self.sample, "-"], stdout=write_end)
        finally:
            os.close(write_end)
        self.assertStatus(result, 4)
        self.assertIn(b"Broken pipe", result.stderr)

    def test_failed_open_reports_code_message_and_excerpt(self):
        bad = self.write("bad.pdf", b"%!PS-Adobe-3.0\n\x01\xff junk\n")
        result = run([bad])
        self.assertStatus(result, 2)
        self.assertIn(b"-4069", result.stderr)
        self.assertIn(b"Illegal PDF file.", result.stderr)
        self.assertFalse(os.path.exists(self.path("bad.ps")))

    def test_encrypted_document_needs_its_password(self):
        qpdf = shutil.which("qpdf")
        if qpdf is None:
            self.skipTest("qpdf not installed")
        locked = self.path("locked.pdf")
        for extra in (["--allow-weak-crypto"], []):
            made = subprocess.run([qpdf] + extra + ["--encrypt", "user-pw", "owner-pw", "40", "--",
                                                    self.sample, locked], capture_output=True)
            if made.returncode == 0:
                break
        self.assertEqual(made.returncode, 0, made.stderr)

        result = run([locked, "-"])
        self.assertStatus(result, 2)
        self.assertIn(b"-4068", result.stderr)
        pw_file = self.write("pw.txt", b"user-pw\n")
        for args, env in ((["--password", "user-pw"], {}),
                          (["--password-file", pw_file], {}),
                          ([], {"VELPRA_PASSWORD": "user-pw"})):
            with self.subTest(args=args, env=env):
                result = self.convert(args + [locked, "-"], env=env)
                self.assertWellFormed(result.stdout, 2)

    def test_encrypted_documents_tell_what_is_missing(self):
        qpdf = shutil.which("qpdf")
        if qpdf is None:
            self.skipTest("qpdf not installed")
        long_password = "long-" + "p" * 60

        def encrypt(name, *args):
            path = self.path(name)
            made = subprocess.run([qpdf, "--allow-weak-crypto", "--encrypt", *args, "--",
                                   self.sample, path], capture_output=True)
            self.assertIn(made.returncode, (0, 3), made.stderr)
            return path

        aes256 = encrypt("aes256.pdf", long_password, "owner-pw", "256")
        no_print = encrypt("noprint.pdf", "user-pw", "owner-pw", "128", "--print=none")
        # Longer than the 40 bytes of the C interface's record.
        result = self.convert(["--password", long_password, aes256, "-"])
        self.assertWellFormed(result.stdout, 2)
        for args, path, said in ((["--password", "nope"], aes256, b"wrong password"),
                                 (["--password", "user-pw"], no_print,
                                  b"printing not permitted without the owner password")):
            with self.subTest(said=said):
                result = run(args + [path, "-"])
                self.assertStatus(result, 2)
                self.assertIn(b"-4068 (Invalid file access. Check your password, please.): " + said,
                              result.stderr)
        result = self.convert(["--password", "owner-pw", no_print, "-"])
        self.assertWellFormed(result.stdout, 2)

        # A handler other than the standard one is named.
        rc4 = encrypt("rc4.pdf", "", "owner-pw", "40")
        with open(rc4, "rb") as f:
            data = f.read()
        self.assertIn(b"/Filter /Standard", data)
        other = self.write("other.pdf", data.replace(b"/Filter /Standard", b"/Filter /PubSecXY"))
        result = run([other, "-"])
        self.assertStatus(result, 2)
        self.assertIn(b"-4091", result.stderr)
        self.assertIn(b"/PubSecXY", result.stderr)

    def changed_sample(self, name, old, new):
        with open(self.sample, "rb") as f:
            data = f.read()
        self.assertEqual(len(old), len(new))
        self.assertEqual(data.count(old), 1)
        return self.write(name, data.replace(old, new))

    def test_damaged_content_is_skipped_with_a_warning(self):
        damaged = self.changed_sample("damaged.pdf", PAGE_1_COMMENT, DAMAGED_PAGE_1)
        result = self.convert([damaged, "-"])
        self.assertWellFormed(result.stdout, 2)
        self.assertIn(b"72 600 200 120 re", result.stdout)  # the rest of the damaged page is there
        warning = result.stderr.decode()
        self.assertRegex(warning, r"^velpra: warning: page 1 of '.*damaged.pdf': damaged content skipped: "
                                  r"error -4071 \(Scan token error.\), file offset \d+, excerpt \"\) 9 l EGS9 gs")
        self.assertEqual(warning.count("\n"), 1, warning)
        self.assertEqual(self.convert(["-q", damaged, "-"]).stderr, b"")

    def test_a_failed_page_does_not_stop_the_job(self):
        damaged = self.changed_sample("damaged.pdf", PAGE_1_COMMENT, DAMAGED_PAGE_1)
        out = self.path("damaged.ps")
        result = run(["--strict", damaged, out])
        self.assertStatus(result, 3)
        self.assertIn(b"cannot write page 1 of", result.stderr)
        self.assertIn(b"-4071", result.stderr)
        self.assertIn(b"1 page of '%s' failed (1); the other pages are in '%s'"
                      % (damaged.encode(), out.encode()), result.stderr)
        with open(out, "rb") as f:
            postscript = f.read()
        self.assertIn(b"%%Page: 2 2", postscript)
        self.assertIn(b"%%Trailer", postscript)

        result = run(["--strict", "--stop-on-error", damaged, out])
        self.assertStatus(result, 3)
        self.assertIn(b"cannot write page 1 of", result.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), postscript)  # the earlier run's output stays
        self.assertEqual([name for name in os.listdir(self.folder) if ".velpra-" in name], [])

    def test_a_failed_run_leaves_the_output_file_as_it_was(self):
        locked = self.path("locked.pdf")
        qpdf = shutil.which("qpdf")
        if qpdf is not None:
            for extra in (["--allow-weak-crypto"], []):
                if subprocess.run([qpdf] + extra + ["--encrypt", "user-pw", "owner-pw", "40", "--",
                                                    self.sample, locked], capture_output=True).returncode == 0:
                    break
        os.mkdir(self.path("folder.pdf"))
        os.mkdir(self.path("locked-dir"))
        kept = os.path.join(self.path("locked-dir"), "out.ps")
        # name, arguments (the output is out.ps unless given), status, message
        cases = [
            ("missing input", [self.path("missing.pdf")], 2, b"No such file or directory"),
            ("folder input", [self.path("folder.pdf")], 2, b"Is a directory"),
            ("wrong password", ["--password", "nope", locked], 2, b"-4068"),
            ("bad page list", ["--pages", "1,3", self.sample], 1, b"page 3 is outside"),
            ("output is the input", [self.sample, self.sample], 1, b"would overwrite the input"),
            ("unwritable output folder", [self.sample, kept], 4, b"Permission denied"),
        ]
        result = run([self.sample, os.path.join(self.sample, "out.ps")])  # a file as the folder
        self.assertStatus(result, 4)
        self.assertIn(b"Not a directory", result.stderr)
        for name, args, status, message in cases:
            with self.subTest(name):
                if name == "wrong password" and not os.path.exists(locked):
                    self.skipTest("qpdf not installed")
                if name == "unwritable output folder" and os.geteuid() == 0:
                    continue  # permissions do not hold for root
                target = args[-1] if len(args) == 2 and args[0] != "--pages" and "password" not in args[0] \
                    else self.path("out.ps")
                if target == self.path("out.ps"):
                    args = args + [target]
                if target != self.sample:
                    with open(target, "wb") as f:
                        f.write(b"earlier output\n")
                os.chmod(self.path("locked-dir"), 0o500 if target == kept else 0o700)
                before = open(target, "rb").read()
                result = run(args)
                os.chmod(self.path("locked-dir"), 0o700)
                self.assertStatus(result, status)
                self.assertIn(message, result.stderr)
                self.assertNotIn(b"file offset", result.stderr)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), before)
                leftovers = [n for d in (self.folder, self.path("locked-dir")) for n in os.listdir(d)
                             if ".velpra-" in n]
                self.assertEqual(leftovers, [])

    def test_a_document_without_pages_is_an_error(self):
        empty = self.changed_sample("empty.pdf", TWO_KIDS, NO_KIDS)
        result = run([empty])
        self.assertStatus(result, 2)
        self.assertIn(b"has no pages", result.stderr)
        self.assertFalse(os.path.exists(self.path("empty.ps")))

    def test_progress_shows_on_a_terminal_only(self):
        result = self.convert([self.sample, "-"])
        self.assertEqual(result.stderr, b"")
        for args, expect_progress in (([], True), (["-q"], False)):
            with self.subTest(args=args):
                controller, terminal = pty.openpty()
                try:
                    process = subprocess.run([ARGS.tool] + args + [self.sample, "-"],
                                             stdout=subprocess.DEVNULL, stderr=terminal, timeout=120)
                finally:
                    os.close(terminal)
                shown = b""
                try:
                    while True:
                        chunk = os.read(controller, 4096)
                        if not chunk:
                            break
                        shown += chunk
                except OSError:
                    pass  # the terminal side is closed: everything was read
                os.close(controller)
                self.assertEqual(process.returncode, 0)
                self.assertEqual(b"\rpage 2/2" in shown, expect_progress, shown)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--codec-dir", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--group", choices=["usage", "convert"], required=True)
    ARGS, rest = parser.parse_known_args()
    test_class = UsageTest if ARGS.group == "usage" else ConvertTest
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(test_class)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
