#!/usr/bin/env python3
"""Writes the scale documents of the benchmark:

    python3 bench/make_scale_documents.py forms OUT.pdf COUNT   one page painting COUNT distinct forms
    python3 bench/make_scale_documents.py image OUT.pdf SIDE    one page with a SIDE x SIDE grey image

The long document (many pages) comes from make_long_document.py.
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_long_document import write_pdf  # noqa: E402


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def forms(out, count):
    # 1 catalog, 2 pages, 3 page, 4 content, then one form each.
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}
    names = []
    content = bytearray()
    for i in range(count):
        number = 5 + i
        drawing = b"%.3f g 0 0 4 4 re f" % ((i % 100) / 100.0)
        objects[number] = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 4 4]", drawing)
        names.append(b"/F%d %d 0 R" % (i, number))
        content += b"q 1 0 0 1 %d %d cm /F%d Do Q\n" % (20 + (i % 140) * 4, 20 + (i // 140) % 180 * 4, i)
    objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  b"/Resources << /XObject << " + b" ".join(names) + b" >> >> >>")
    objects[4] = stream(b"", bytes(content))
    write_pdf(out, objects)


def image(out, side):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
               3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  b"/Resources << /XObject << /Im 5 0 R >> >> >>",
               4: stream(b"", b"q 540 0 0 720 36 36 cm /Im Do Q")}
    # A gradient with some texture, so that it neither compresses to nothing
    # nor costs the generator long.
    row = bytes((x * 255 // max(side - 1, 1)) ^ (x & 7) for x in range(side))
    compressor = zlib.compressobj(6)
    data = bytearray()
    for y in range(side):
        shift = y % 251
        data += compressor.compress(row[shift:] + row[:shift])
    data += compressor.flush()
    objects[5] = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                        b"/BitsPerComponent 8 /Filter /FlateDecode" % (side, side), bytes(data))
    write_pdf(out, objects)


def main():
    kind, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    {"forms": forms, "image": image}[kind](out, count)


if __name__ == "__main__":
    main()
