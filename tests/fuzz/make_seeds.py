#!/usr/bin/env python3
"""Writes the starting seeds of the fuzz targets into seeds/<target>/.

Every seed is made here from scratch (no third-party file goes into the
repository): small fonts built with fontTools, encoded data from the Python
codecs, hand-made CCITT and CMap programs, and JPEG data from Ghostscript.
Seeds that reproduce a failure are added by hand next to these and keep the
name libFuzzer gave them. Run with a Python that has fontTools:
    /usr/bin/python3 tests/fuzz/make_seeds.py
"""
import base64
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")


def write(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# ---- decoders: two shaping bytes (output space, input pieces), then data ----

def lzw_encode(data, early=True):
    """PDF LZW with early change, 9 to 12 bit codes."""
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    bits, count, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, count
        bits = (bits << width) | code
        count += width
        while count >= 8:
            count -= 8
            out.append((bits >> count) & 0xFF)

    put(256)
    current = b""
    for byte in data:
        candidate = current + bytes([byte])
        if candidate in table:
            current = candidate
            continue
        put(table[current])
        table[candidate] = next_code
        next_code += 1
        if next_code + (1 if early else 0) > (1 << width) and width < 12:
            width += 1
        if next_code >= 4094:
            put(256)
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        current = bytes([byte])
    if current:
        put(table[current])
    put(257)
    if count:
        out.append((bits << (8 - count)) & 0xFF)
    return bytes(out)


def runlength_encode(data):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, data[i]])
            i += run
        else:
            literal = data[i:i + 128]
            out += bytes([len(literal) - 1]) + literal
            i += len(literal)
    return bytes(out + b"\x80")


SAMPLE = b"VELPRA fuzz seed " * 6 + bytes(range(256)) + b"\x00" * 40


def decoder_seeds():
    shapes = [b"\x00\x00", b"\x07\x05"]
    for shape in shapes:
        tag = shape.hex()
        write("decoder_flate", f"zlib-{tag}", shape + zlib.compress(SAMPLE))
        write("decoder_flate", f"trailing-{tag}", shape + zlib.compress(SAMPLE[:40]) + b"\nQ showpage\n")
        write("decoder_lzw", f"lzw-{tag}", shape + lzw_encode(SAMPLE))
        write("decoder_runlength", f"rle-{tag}", shape + runlength_encode(SAMPLE))
        write("decoder_ascii85", f"a85-{tag}", shape + base64.a85encode(SAMPLE, wrapcol=75) + b"~>")
        write("decoder_ascii85", f"a85z-{tag}", shape + b"z!!*'\"\n<~ 87cURD]i,\"Ebo80~>")
        write("decoder_asciihex", f"hex-{tag}", shape + SAMPLE.hex().encode() + b">")
        write("decoder_asciihex", f"odd-{tag}", shape + b"4 1 4\n2 4>rest")
    # CCITT: five parameter bytes (K, flags, columns high and low, rows) after the shape.
    # Group 4, 8 columns, four white rows (V0 each), EOFB.
    g4 = bytes([0xF0, 0x00, 0x10, 0x01])
    write("decoder_ccitt", "g4-white", b"\x00\x00" + bytes([0xFF, 0x04, 0x00, 0x08, 0x00]) + g4)
    # Group 3 1-D with EOLs: white run 8 (10011) per row.
    write("decoder_ccitt", "g3-eol", b"\x03\x09" + bytes([0x00, 0x05, 0x00, 0x08, 0x02]) +
          bytes([0x00, 0x13, 0x00, 0x13, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01]))
    write("decoder_ccitt", "g3-2d", b"\x01\x02" + bytes([0x01, 0x04, 0x00, 0x10, 0x00]) +
          bytes([0x00, 0x1A, 0x70, 0x01, 0x80, 0x00, 0x10, 0x01]))
    with tempfile.TemporaryDirectory() as work:
        for name, device, size, program in (
                ("gray", "jpeggray", "6x5", "0.5 setgray 0 0 moveto 3 3 lineto stroke showpage"),
                ("rgb", "jpeg", "4x4", "1 0 0 setrgbcolor 0 0 2 2 rectfill showpage")):
            path = os.path.join(work, name + ".jpg")
            subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r9", "-g" + size,
                            "-o", path, "-c", program], check=True)
            with open(path, "rb") as f:
                data = f.read()
            write("decoder_dct", "jpeg-" + name, b"\x00\x00" + data)
            write("decoder_dct", "jpeg-" + name + "-transform", b"\x12\x03" + data)


# ---- fonts ----

def build_font(cff):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    names = [".notdef", "A", "B", "g3"]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "g3"})

    def draw(pen, width):
        pen.moveTo((50, 0))
        pen.lineTo((width - 50, 0))
        pen.lineTo((width // 2, 700))
        pen.closePath()

    if cff:
        charstrings = {}
        for name in names:
            pen = T2CharStringPen(500, None)
            draw(pen, 500)
            charstrings[name] = pen.getCharString()
        fb.setupCFF("FuzzSeed", {"FullName": "FuzzSeed"}, charstrings, {})
    else:
        glyphs = {}
        for name in names:
            pen = TTGlyphPen(None)
            draw(pen, 500)
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "FuzzSeed", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue(), fb.font


def eexec_encrypt(data, key, skip=4):
    r, c1, c2 = key, 52845, 22719
    out = bytearray()
    for byte in bytes(skip) + data:
        cipher = byte ^ (r >> 8)
        r = ((cipher + r) * c1 + c2) & 0xFFFF
        out.append(cipher)
    return bytes(out)


def type1_font():
    # Charstrings: hsbw, rmoveto, rlineto, closepath, endchar.
    def number(v):
        if -107 <= v <= 107:
            return bytes([v + 139])
        if 108 <= v <= 1131:
            v -= 108
            return bytes([(v >> 8) + 247, v & 0xFF])
        if -1131 <= v <= -108:
            v = -v - 108
            return bytes([(v >> 8) + 251, v & 0xFF])
        return b"\xff" + v.to_bytes(4, "big", signed=True)

    glyph = (number(0) + number(500) + b"\x0d" + number(50) + number(0) + b"\x15" + number(400) +
             number(0) + b"\x05" + number(-200) + number(700) + b"\x05" + b"\x09" + b"\x0e")
    notdef = number(0) + number(500) + b"\x0d" + b"\x0e"
    charstrings = {".notdef": notdef, "A": glyph, "B": glyph}
    private = b"dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
    private += b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
    private += b"/BlueValues [-10 0 700 710] def\n/password 5839 def\n/MinFeature {16 16} def\n"
    private += b"/Subrs 0 array\n"
    private += b"end\n2 index /CharStrings %d dict dup begin\n" % len(charstrings)
    for name, program in charstrings.items():
        encrypted = eexec_encrypt(program, 4330)
        private += b"/%s %d RD " % (name.encode(), len(encrypted)) + encrypted + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
    private += b"mark currentfile closefile\n"
    clear = (b"%!PS-AdobeFont-1.0: FuzzSeed 001.000\n"
             b"12 dict begin\n/FontInfo 2 dict dup begin\n/FullName (FuzzSeed) readonly def\nend readonly def\n"
             b"/FontName /FuzzSeed def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\ndup 66 /B put\n"
             b"readonly def\n/FontBBox {0 0 500 700} readonly def\ncurrentdict end\ncurrentfile eexec\n")
    trailer = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    return clear, eexec_encrypt(private, 55665), trailer


def font_seeds():
    ttf, _ = build_font(cff=False)
    write("font_truetype", "triangle.ttf", ttf)
    write("font_truetype", "triangle-odd.ttf", ttf + b"\x00")
    otf, font = build_font(cff=True)
    write("font_opentype", "triangle.otf", otf)
    write("font_opentype", "triangle-odd.otf", otf + b"\x00")
    write("font_opentype", "truetype-outlines.ttf", ttf)
    cff = font.getTableData("CFF ")
    write("font_cff", "triangle.cff", cff)
    write("font_cff", "triangle-odd.cff", cff + b"\x00")
    clear, encrypted, trailer = type1_font()
    write("font_type1", "binary.t1", clear + encrypted + trailer)
    write("font_type1", "hex.t1", clear + encrypted.hex().encode() + trailer)


# ---- JBIG2 and JPX ----

def jbig2_segment(number, kind, data):
    """An embedded JBIG2 segment associated with page 1."""
    return number.to_bytes(4, "big") + bytes([kind, 0, 1]) + len(data).to_bytes(4, "big") + data


def jbig2_page(width, height, rows, end=True):
    """A page holding one MMR generic region of the given coded rows."""
    info = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes(8) + bytes(3)
    region = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes(8) + bytes([0, 1]) + rows
    out = jbig2_segment(0, 48, info) + jbig2_segment(1, 38, region)
    return out + (jbig2_segment(2, 49, b"") if end else b"")


def image_decoder_seeds():
    # The shaping bytes, then (JBIG2) the count of globals bytes before the page.
    page = jbig2_page(8, 1, bytes([0x36, 0xC0]))
    write("decoder_jbig2", "mmr-row", bytes([0x10, 0x05, 0]) + page)
    write("decoder_jbig2", "mmr-row-unended", bytes([0x90, 0x05, 0]) + jbig2_page(8, 1, bytes([0x36, 0xC0]), False))
    write("decoder_jbig2", "white-rows-globals", bytes([0x10, 0x05, 4]) + bytes([0, 0, 0, 9]) +
          jbig2_page(8, 4, bytes([0xF0])))
    # The JPX seeds (rgb.j2k, gray-alpha.jp2, gray12.jp2) are 8 x 8 images
    # written by OpenJPEG's encoder, as tests/ducto/image_decoder_test.cpp
    # makes its own, and are kept as they are.


# ---- CMaps, calculator programs, documents ----

CMAP = b"""%!PS-Adobe-3.0 Resource-CMap
/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def
/CMapName /Fuzz-H def
/CMapType 1 def
/WMode 0 def
2 begincodespacerange
<00> <80>
<8140> <FFFF>
endcodespacerange
1 beginnotdefrange
<00> <1f> 1
endnotdefrange
2 begincidrange
<20> <7e> 1
<8140> <817e> 633
endcidrange
2 begincidchar
<80> 96
<9000> 12000
endcidchar
endcmap
CMapName currentdict /CMap defineresource pop
end
end
"""


def other_seeds():
    write("cmap", "two-byte", CMAP)
    write("cmap", "usecmap", b"/Adobe-Japan1-H usecmap\n/WMode 1 def\n1 begincodespacerange <0000> <ffff> "
                             b"endcodespacerange\n1 begincidrange <0000> <00ff> 0 endcidrange\n")
    write("calculator", "threshold", b"{ dup 0.5 gt { 1 } { 0 } ifelse dup dup 4 1 roll }")
    write("calculator", "arith", b"{ % a comment\n dup mul 2 exp sqrt 1 exch sub abs 0.3 mul dup 0.2 add "
                                 b"exch 1 index cvi cvr 3 copy pop }")
    write("calculator", "stack", b"{ 1 2 3 4 5 2 index pop pop 5 -1 roll pop true { } if }")
    sample = os.path.join(HERE, "..", "data", "sample.pdf")
    if os.path.exists(sample):
        os.makedirs(os.path.join(SEEDS, "pipeline"), exist_ok=True)
        shutil.copy(sample, os.path.join(SEEDS, "pipeline", "sample.pdf"))


# ---- ICC profiles: one shaping byte (components: 0 gray, 1 RGB, 2 CMYK) ----

def s15(value):
    return struct.pack(">i", int(round(value * 65536)))


def icc_profile(space, pcs, tags):
    """A version 2 display profile of the given tags (signature, data)."""
    offset = 128 + 4 + 12 * len(tags)
    table, body = b"", b""
    for sig, data in tags:
        table += sig + struct.pack(">II", offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    size = offset + len(body)
    header = (struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntr" + space + pcs +
              b"\0" * 12 + b"acsp" + b"\0" * 24 + struct.pack(">I", 0) + s15(0.9642) + s15(1.0) + s15(0.8249) +
              b"\0" * 48)
    return header + struct.pack(">I", len(tags)) + table + body


def xyz_tag(x, y, z):
    return b"XYZ \0\0\0\0" + s15(x) + s15(y) + s15(z)


def gamma_tag(gamma):
    return b"curv\0\0\0\0" + struct.pack(">IH", 1, int(round(gamma * 256)))


def icc_seeds():
    white = (b"wtpt", xyz_tag(0.9642, 1.0, 0.8249))
    write("icc_profile", "gray", b"\0" + icc_profile(b"GRAY", b"XYZ ", [white, (b"kTRC", gamma_tag(2.2))]))
    colorants = [(0.4361, 0.2225, 0.0139), (0.3851, 0.7169, 0.0971), (0.1431, 0.0606, 0.7141)]
    rgb = [white] + [(c + b"XYZ", xyz_tag(*v)) for c, v in zip((b"r", b"g", b"b"), colorants)]
    rgb += [(c + b"TRC", gamma_tag(1.8)) for c in (b"r", b"g", b"b")]
    write("icc_profile", "rgb-matrix", b"\1" + icc_profile(b"RGB ", b"XYZ ", rgb))
    # CMYK by an 8-bit table of two points per ink: white without ink, each
    # ink darkening L*.
    clut = b""
    for index in range(16):
        inks = [(index >> (3 - i)) & 1 for i in range(4)]
        clut += bytes([max(0, 255 - 70 * sum(inks)), 128, 128])
    ramp = bytes(range(256))
    lut = (b"mft1\0\0\0\0" + bytes([4, 3, 2, 0]) + b"".join(s15(v) for v in (1, 0, 0, 0, 1, 0, 0, 0, 1)) +
           ramp * 4 + clut + ramp * 3)
    write("icc_profile", "cmyk-table", b"\2" + icc_profile(b"CMYK", b"Lab ", [white, (b"A2B0", lut)]))


if __name__ == "__main__":
    decoder_seeds()
    image_decoder_seeds()
    font_seeds()
    other_seeds()
    icc_seeds()
