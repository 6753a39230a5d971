#!/usr/bin/env python3
"""Checks that the tool's output goes through the usual print chain unchanged.

For every PDF of a folder that the tool converts:
  - CUPS pstops (run as a plain program, no PPD) takes it without a "bad"
    complaint and with exit status 0;
  - ps2pdf of it has the page count and, page by page, the page sizes that
    pdfinfo gives for the original (within a point; rotated pages turned);
  - psselect -p2 and psnup -2 of it run in Ghostscript without an error, with
    the pages they should have.
Not a unit test: it needs Ghostscript, psutils, poppler-utils and pstops, and
takes minutes. Prints one line per file and a summary.

    pipeline_check.py --tool build/velpra --corpus ../shared/corpus/dev [--jobs 3] [--paper a4]

With --paper the tool is given that sheet and every page must come out of
ps2pdf at the sheet's size (from the output's %%DocumentMedia).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

PSTOPS = "/usr/lib/cups/filter/pstops"
TIMEOUT = 300


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, **kwargs)


def page_sizes(pdf):
    """[(width, height)] as shown (rotation applied), from pdfinfo."""
    info = run(["pdfinfo", "-f", "1", "-l", "100000", pdf])
    if info.returncode != 0:
        return None
    text = info.stdout.decode(errors="replace")
    sizes = {int(n): (float(w), float(h)) for n, w, h in
             re.findall(r"Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", text)}
    rotations = {int(n): int(r) for n, r in re.findall(r"Page\s+(\d+) rot:\s+(-?\d+)", text)}
    result = []
    for n in sorted(sizes):
        w, h = sizes[n]
        result.append((h, w) if rotations.get(n, 0) % 180 else (w, h))
    return result


def ghostscript_pages(ps, folder):
    """Pages Ghostscript prints of ps, or an error text."""
    gs = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps], cwd=folder)
    text = gs.stderr.decode(errors="replace") + gs.stdout.decode(errors="replace")
    if gs.returncode != 0 or "Error:" in text:
        found = re.search(r"Error: [^\n]*", text)
        return found.group(0) if found else "exit %d" % gs.returncode
    return text.count("%%HiResBoundingBox:")


def check(tool, pdf, paper=None):
    name = os.path.basename(pdf)
    folder = tempfile.mkdtemp(prefix="velpra-pipeline-")
    try:
        ps = os.path.join(folder, "out.ps")
        converted = run([tool, "-q"] + (["--paper", paper] if paper else []) + [pdf, ps])
        if converted.returncode not in (0, 3) or not os.path.exists(ps):
            return name, "skip", "does not convert (exit %d)" % converted.returncode
        problems = []

        pstops = run([PSTOPS, "1", "user", "title", "1", "", ps], env=dict(os.environ, PPD=""))
        complaints = [line for line in pstops.stderr.decode(errors="replace").splitlines()
                      if "bad" in line.lower() and not line.startswith("DEBUG: %")]
        if pstops.returncode != 0 or complaints:
            problems.append("pstops exit %d %s" % (pstops.returncode, "; ".join(complaints[:2])))

        expected = page_sizes(pdf)
        if paper and expected is not None:
            media = re.search(rb"(?m)^%%DocumentMedia: \S+ (\d+) (\d+) ", open(ps, "rb").read())
            expected = [(float(media.group(1)), float(media.group(2)))] * len(expected) if media else None
        pdf_out = os.path.join(folder, "out.pdf")
        distilled = run(["ps2pdf", "-dAutoRotatePages=/None", ps, pdf_out], cwd=folder)
        got = page_sizes(pdf_out) if distilled.returncode == 0 else None
        written = len(re.findall(rb"(?m)^%%Page: ", open(ps, "rb").read()))
        if got is None:
            problems.append("ps2pdf failed")
        elif expected is not None:
            if len(got) != len(expected) or written != len(expected):
                problems.append("pages: pdfinfo %d, written %d, ps2pdf %d" % (len(expected), written, len(got)))
            else:
                for n, (a, b) in enumerate(zip(expected, got), start=1):
                    if abs(a[0] - b[0]) > 1 or abs(a[1] - b[1]) > 1:
                        problems.append("page %d: %gx%g, ps2pdf %gx%g" % (n, a[0], a[1], b[0], b[1]))
                        break

        selected = os.path.join(folder, "select.ps")
        with open(selected, "wb") as f:
            run_select = subprocess.run(["psselect", "-p2", ps], stdout=f, stderr=subprocess.PIPE, timeout=TIMEOUT)
        pages = ghostscript_pages(selected, folder) if run_select.returncode == 0 else "psselect failed"
        if isinstance(pages, str) or pages != (1 if written >= 2 else 0):
            problems.append("psselect -p2: %s" % pages)

        nup = os.path.join(folder, "nup.ps")
        with open(nup, "wb") as f:
            run_nup = subprocess.run(["psnup", "-2", ps], stdout=f, stderr=subprocess.PIPE, timeout=TIMEOUT)
        pages = ghostscript_pages(nup, folder) if run_nup.returncode == 0 else "psnup failed"
        if isinstance(pages, str) or pages != (written + 1) // 2:
            problems.append("psnup -2: %s of %d" % (pages, (written + 1) // 2))
        return name, "fail" if problems else "ok", "; ".join(problems)
    except subprocess.TimeoutExpired as e:
        return name, "fail", "timeout: %s" % e.cmd[0]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--paper", help="a fixed sheet for the tool (letter, a4, WxH)")
    parser.add_argument("files", nargs="*", help="names within the corpus (default: all)")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    names = args.files or sorted(n for n in os.listdir(args.corpus) if n.lower().endswith(".pdf"))
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, status, text in pool.map(lambda n: check(tool, os.path.join(args.corpus, n), args.paper), names):
            counts[status] = counts.get(status, 0) + 1
            print("%-4s %s %s" % (status, name, text), flush=True)
    print(", ".join("%d %s" % (counts[k], k) for k in sorted(counts)))
    return 1 if counts.get("fail") else 0


if __name__ == "__main__":
    sys.exit(main())
