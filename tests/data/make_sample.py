#!/usr/bin/env python3
"""Writes sample.pdf: two pages of simple vector shapes, classic cross-reference table.

The file is checked in; run this again only to change it:
    python3 tests/data/make_sample.py tests/data/sample.pdf
"""
import sys

PAGE_1 = b"""\
% Page 1: filled and stroked shapes
0.9 0.2 0.2 rg
72 600 200 120 re f
0.1 0.3 0.8 RG
6 w
340 600 m 540 600 l 440 740 l h S
0 0.6 0.3 rg
306 396 m
306 451.2 261.2 496 206 496 c
150.8 496 106 451.2 106 396 c
106 340.8 150.8 296 206 296 c
261.2 296 306 340.8 306 396 c
f
0 G
2 w
[12 6] 0 d
72 200 m 540 200 l S
"""

PAGE_2 = b"""\
% Page 2: grey levels and a cross
q
0.2 g 72 500 100 100 re f
0.5 g 192 500 100 100 re f
0.8 g 312 500 100 100 re f
Q
0 0 0 1 K
10 w
1 J
150 150 m 450 450 l S
150 450 m 450 150 l S
"""


def build():
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
        b"<< /Length %d >>\nstream\n" % len(PAGE_1) + PAGE_1 + b"endstream",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << >> >>",
        b"<< /Length %d >>\nstream\n" % len(PAGE_2) + PAGE_2 + b"endstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "sample.pdf", "wb") as f:
        f.write(build())
