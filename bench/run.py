#!/usr/bin/env python3
"""Benchmark of the converter against pdftops (and ps2write when asked), run by
hand; it is not part of the test suite.

For every PDF of a folder, one file at a time per worker, it converts the file
with each converter and measures the conversion's CPU time (user + system) and
peak resident memory (/usr/bin/time), the output's bytes and the CPU time
Ghostscript takes to interpret that output (-sDEVICE=nullpage). It prints one
line per file, the totals, the ratios velpra/pdftops and how the figures stand
against the goals. With --scale it also makes and measures the scale
documents: 10 and 2000 pages, 1250 to 10000 forms on a page, a page with a
10000 x 10000 image.

    /usr/bin/python3 bench/run.py [--velpra build/velpra] [--ps2write] [-j 3]
                                  [--scale] [--only-scale] [FOLDER]

CPU time rather than wall time keeps the figures meaningful when several
workers (-j) share the machine. For repeated runs of one command, use
farm-bench.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GS = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage"]


def timed(cmd, timeout, work):
    """Runs cmd under /usr/bin/time: (exit code, cpu seconds, peak KiB)."""
    report = tempfile.NamedTemporaryFile(dir=work, delete=False).name
    try:
        proc = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + cmd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        code = proc.returncode
    except subprocess.TimeoutExpired:
        return "timeout", float(timeout), 0
    try:
        with open(report) as f:
            fields = f.read().split()[-3:]
        user, system, peak = float(fields[0]), float(fields[1]), int(fields[2])
    except (OSError, ValueError, IndexError):
        user, system, peak = 0.0, 0.0, 0
    finally:
        os.unlink(report)
    return code, user + system, peak


def converters(args):
    velpra = [args.velpra, "-q"]
    # A build tree's tool finds its codec module beside it.
    folder = os.path.dirname(os.path.abspath(args.velpra))
    if os.path.exists(os.path.join(folder, "libducto.so")):
        velpra += ["--codec-dir", folder]
    table = [("velpra", lambda pdf, ps: velpra + [pdf, ps]),
             ("pdftops", lambda pdf, ps: ["pdftops", "-q", pdf, ps])]
    if args.ps2write:
        table.append(("ps2write", lambda pdf, ps: GS[:-1] + ["-sDEVICE=ps2write", "-sOutputFile=" + ps, pdf]))
    return table


def measure(pdf, args, work):
    """Figures of one file: {converter: (convert code, cpu s, peak KiB, bytes, gs cpu s, gs code)}."""
    row = {}
    base = os.path.join(work, os.path.basename(pdf))
    for name, command in converters(args):
        ps = "%s.%s.ps" % (base, name)
        code, cpu, peak = timed(command(pdf, ps), args.timeout, work)
        size = os.path.getsize(ps) if os.path.exists(ps) else 0
        gs_cpu, gs_code = 0.0, "-"
        if size and args.interpret:
            gs_code, gs_cpu, _ = timed(GS + [ps], args.gs_timeout, work)
        if os.path.exists(ps):
            os.unlink(ps)
        row[name] = (code, cpu, peak, size, gs_cpu, gs_code)
    return row


def ratio(a, b):
    return "%.3f" % (a / b) if b else "-"


def print_rows(rows, names):
    head = "%-34s" % "file"
    for n in names:
        head += " %9s %8s %10s %9s" % (n[:7] + " s", "MiB", "bytes", "gs s")
    head += " %7s %7s %7s" % ("t/pdft", "B/pdft", "gs/pdft")
    print(head)
    totals = {n: [0.0, 0, 0, 0.0] for n in names}
    worst_bytes, worst_gs = [], []
    for file, row in rows:
        line = "%-34s" % file[:34]
        for n in names:
            code, cpu, peak, size, gs_cpu, gs_code = row[n]
            flag = "" if code == 0 and gs_code in (0, "-") else "!"
            line += " %9.3f %8.1f %10d %8.2f%1s" % (cpu, peak / 1024.0, size, gs_cpu, flag)
            t = totals[n]
            t[0] += cpu
            t[1] = max(t[1], peak)
            t[2] += size
            t[3] += gs_cpu
        v, p = row["velpra"], row["pdftops"]
        line += " %7s %7s %7s" % (ratio(v[1], p[1]), ratio(v[3], p[3]), ratio(v[4], p[4]))
        print(line)
        if p[3]:
            worst_bytes.append((v[3] / p[3], file))
        if p[4] > 0.05:
            worst_gs.append((v[4] / p[4], file))
    print()
    for n in names:
        t = totals[n]
        print("total %-9s convert %9.2f s  peak %7.1f MiB  output %12d bytes  gs %9.2f s"
              % (n, t[0], t[1] / 1024.0, t[2], t[3]))
    v, p = totals["velpra"], totals["pdftops"]
    print("ratios velpra/pdftops: convert %s (goal <= 0.1), bytes %s (goal <= 0.25), gs %s (goal <= 0.7)"
          % (ratio(v[0], p[0]), ratio(v[2], p[2]), ratio(v[3], p[3])))
    worst_bytes.sort(reverse=True)
    worst_gs.sort(reverse=True)
    print("files above 2x pdftops's bytes: %s" % (", ".join("%s %.2f" % (f, r) for r, f in worst_bytes if r > 2) or "none"))
    print("files above 2x pdftops's gs time (pdftops's above 0.05 s): %s"
          % (", ".join("%s %.2f" % (f, r) for r, f in worst_gs if r > 2) or "none"))
    if "ps2write" in totals:
        w = totals["ps2write"]
        print("ratios velpra/ps2write: convert %s, bytes %s, gs %s" % (ratio(v[0], w[0]), ratio(v[2], w[2]), ratio(v[3], w[3])))
    print("(! marks a failed conversion or interpretation)")


def scale_documents(work):
    long_doc = os.path.join(ROOT, "bench", "make_long_document.py")
    scale = os.path.join(ROOT, "bench", "make_scale_documents.py")
    made = []
    for pages in (10, 2000):
        path = os.path.join(work, "long-%d.pdf" % pages)
        subprocess.run([sys.executable, long_doc, path, str(pages)], check=True)
        made.append(path)
    for count in (1250, 2500, 5000, 10000):
        path = os.path.join(work, "forms-%d.pdf" % count)
        subprocess.run([sys.executable, scale, "forms", path, str(count)], check=True)
        made.append(path)
    path = os.path.join(work, "image-10000.pdf")
    subprocess.run([sys.executable, scale, "image", path, "10000"], check=True)
    made.append(path)
    return made


def run(files, args, work, names):
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(measure, f, args, work): f for f in files}
        for future in concurrent.futures.as_completed(futures):
            rows.append((os.path.basename(futures[future]), future.result()))
    rows.sort()
    print_rows(rows, names)
    return dict(rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(ROOT, "..", "shared", "corpus", "dev"))
    ap.add_argument("--velpra", default=os.path.join(ROOT, "build", "velpra"))
    ap.add_argument("--ps2write", action="store_true", help="measure Ghostscript's ps2write as well")
    ap.add_argument("-j", "--jobs", type=int, default=1, help="files measured at once (at most 3 here)")
    ap.add_argument("--only", default="", help="only files whose name contains this")
    ap.add_argument("--scale", action="store_true", help="measure the scale documents too")
    ap.add_argument("--only-scale", action="store_true", help="measure only the scale documents")
    ap.add_argument("--no-interpret", dest="interpret", action="store_false",
                    help="skip Ghostscript's interpretation of the outputs")
    ap.add_argument("--timeout", type=float, default=300, help="seconds for one conversion")
    ap.add_argument("--gs-timeout", type=float, default=300, help="seconds for one interpretation")
    args = ap.parse_args()
    if not os.access(args.velpra, os.X_OK):
        sys.exit("run.py: no converter at %s (build the tool first)" % args.velpra)
    names = [n for n, _ in converters(args)]
    with tempfile.TemporaryDirectory(prefix="velpra-bench-") as work:
        if not args.only_scale:
            files = sorted(os.path.join(args.folder, f) for f in os.listdir(args.folder)
                           if f.lower().endswith(".pdf") and args.only in f)
            print("== %d files of %s" % (len(files), os.path.abspath(args.folder)))
            run(files, args, work, names)
        if args.scale or args.only_scale:
            print("\n== scale documents")
            rows = run(scale_documents(work), args, work, names)
            v10, v2000 = rows["long-10.pdf"]["velpra"], rows["long-2000.pdf"]["velpra"]
            p2000 = rows["long-2000.pdf"]["pdftops"]
            f2500, f10000 = rows["forms-2500.pdf"]["velpra"], rows["forms-10000.pdf"]["velpra"]
            print("2000 pages: bytes %s of pdftops's (goal <= 1.1), peak RSS %s of the 10-page figure (goal <= 1.25)"
                  % (ratio(v2000[3], p2000[3]), ratio(v2000[2], v10[2])))
            print("10000 forms: time %s of 2500 forms' (goal <= 4)" % ratio(f10000[1], f2500[1]))


if __name__ == "__main__":
    main()
