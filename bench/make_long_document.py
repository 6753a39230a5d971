#!/usr/bin/env python3
"""Writes a PDF of many pages for the memory benchmark: each page has its own
content stream with lines of text in a standard font (TJ arrays), vector shapes and a form
XObject shared by every page, and the page tree is two levels deep.

    python3 bench/make_long_document.py OUT.pdf [PAGES]
"""
import sys


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    objects = {}
    # 1 catalog, 2 root pages, 3 font, 4 shared form; then per group of 50 a
    # Pages node, per page a page and a content stream.
    font = 3
    form = 4
    next_number = 5
    groups = []
    for start in range(0, pages, 50):
        group = next_number
        next_number += 1
        kids = []
        for n in range(start, min(start + 50, pages)):
            page, content = next_number, next_number + 1
            next_number += 2
            # Lines set with TJ arrays, as text from office programs is: every
            # array and string is a value of its own while the page is read.
            lines = "".join("0 -12 Td [(Line %d) -250 (of) -250 (page %d)] TJ\n" % (i, n + 1) for i in range(50))
            text = (
                "BT /F1 10 Tf 72 700 Td %sET\n"
                "BT /F1 14 Tf 72 720 Td (Page %d of the long document) Tj ET\n"
                "0.%d g 72 %d 200 40 re f\n"
                "q 1 0 0 1 300 300 cm /Fm Do Q\n" % (lines, n + 1, n % 10, 100 + (n % 500))
            ).encode()
            objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)
            objects[page] = (
                b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                b"/Resources << /Font << /F1 %d 0 R >> /XObject << /Fm %d 0 R >> >> >>"
                % (group, content, font, form)
            )
            kids.append(page)
        objects[group] = b"<< /Type /Pages /Parent 2 0 R /Count %d /Kids [%s] >>" % (
            len(kids), b" ".join(b"%d 0 R" % k for k in kids))
        groups.append(group)
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
        pages, b" ".join(b"%d 0 R" % g for g in groups))
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    drawing = b"0 0 1 RG 4 w 0 0 m 100 100 l S 0 0 50 50 re S"
    objects[form] = b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length %d >>\nstream\n%s\nendstream" % (
        len(drawing), drawing)

    write_pdf(out, objects)


def write_pdf(out, objects):
    """Writes objects (number: body bytes) as a PDF with a cross-reference table."""
    body = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(body)
        body += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    xref = len(body)
    size = max(objects) + 1
    body += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        body += b"%010d 00000 n \n" % offsets[number]
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(out, "wb") as f:
        f.write(body)

if __name__ == "__main__":
    main()
