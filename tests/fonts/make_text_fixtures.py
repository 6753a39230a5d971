#!/usr/bin/env python3
"""Writes the text fixtures for the font render comparison into a folder:
hand-made PDFs that use the standard fonts by name and exercise the text
operators, encodings and rendering modes, and PDFs with embedded Type 1, CFF
and TrueType programs made from the fonts installed on this machine (through
Ghostscript's pdfwrite), also with Widths that differ from the programs',
and an Identity composite font left to the printer. Exits with 77 when the
fonts or Ghostscript are missing."""
import os
import shutil
import struct
import subprocess
import sys
import zlib

URW_DIRS = ['/usr/share/fonts/X11/Type1', '/usr/share/fonts/type1/urw-base35']
DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'


def pdf(objects, pages_content, fonts, path):
    """objects: {number: body bytes}; fonts: resource name -> object number;
    pages_content: list of content stream bytes. Objects 1-2 and from 100 up
    are written here."""
    objs = dict(objects)
    kids = []
    font_dict = b' '.join(b'/%s %d 0 R' % (name.encode(), num) for name, num in fonts.items())
    for i, content in enumerate(pages_content):
        page, stream = 100 + 2 * i, 101 + 2 * i
        objs[stream] = stream_obj(b'', zlib.compress(content), b'/Filter /FlateDecode')
        objs[page] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R '
                      b'/Resources << /Font << %s >> >> >>' % (stream, font_dict))
        kids.append(b'%d 0 R' % page)
    objs[1] = b'<< /Type /Catalog /Pages 2 0 R >>'
    objs[2] = b'<< /Type /Pages /Kids [%s] /Count %d >>' % (b' '.join(kids), len(kids))
    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b'%d 0 obj\n' % num + objs[num] + b'\nendobj\n'
    top = max(objs) + 1
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % top
    for num in range(1, top):
        out += (b'%010d 00000 n \n' % offsets[num]) if num in offsets else b'0000000000 65535 f \n'
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (top, xref)
    with open(path, 'wb') as f:
        f.write(out)


def stream_obj(extra, data, filters=b''):
    return b'<< /Length %d %s %s >>\nstream\n' % (len(data), filters, extra) + data + b'\nendstream'


def simple_font(base, encoding=None):
    enc = b''
    if encoding is not None:
        enc = b' /Encoding ' + encoding
    return b'<< /Type /Font /Subtype /Type1 /BaseFont /' + base.encode() + enc + b' >>'


STD14 = ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique',
         'Times-Roman', 'Times-Bold', 'Times-Italic', 'Times-BoldItalic',
         'Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique', 'Symbol', 'ZapfDingbats']


def standard_fonts(folder):
    objects, fonts = {}, {}
    content = b'BT\n'
    for i, name in enumerate(STD14):
        num = 10 + i
        symbolic = name in ('Symbol', 'ZapfDingbats')
        objects[num] = simple_font(name, None if symbolic else b'/WinAnsiEncoding')
        fonts['F%d' % i] = num
        content += b'/F%d 20 Tf 1 0 0 1 40 %d Tm (%s: Quick brown fox 0123 &$%%) Tj\n' % (
            i, 740 - 50 * i, name.encode())
    content += b'ET\n'
    pdf(objects, [content], fonts, os.path.join(folder, 'std14-by-name.pdf'))


def text_state(folder):
    objects = {10: simple_font('Helvetica', b'/WinAnsiEncoding'), 11: simple_font('Times-Roman', b'/WinAnsiEncoding')}
    fonts = {'F1': 10, 'F2': 11}
    ops = b'''BT /F1 18 Tf 40 740 Td (Plain text line) Tj
0 -30 Td 3 Tc (Character spacing 3) Tj 0 Tc
0 -30 Td 12 Tw (Word spacing 12 here) Tj 0 Tw
0 -30 Td 150 Tz (Scaled 150) Tj 50 Tz ( and 50) Tj 100 Tz
0 -30 Td (Rise) Tj 8 Ts (up) Tj -5 Ts (down) Tj 0 Ts (base) Tj
24 TL 0 -30 Td (Leading 24) Tj T* (next line by T*) Tj
(quote operator) '
4 1.5 (double quote with spacing) "
0 -30 TD (after TD) Tj T* (TD set the leading) Tj
1 0 0 1 40 380 Tm [(W) 120 (A) 80 (V) -200 (E) (kerned)] TJ
/F2 24 Tf 1 0 0 1 40 340 Tm [(Times TJ) -500 (gap)] TJ
0.866 0.5 -0.5 0.866 300 200 Tm (Rotated 30 degrees) Tj
0 1 -1 0 560 100 Tm (Vertical 90) Tj
2 0 0.5 1 40 120 Tm /F1 14 Tf (Sheared and stretched by Tm) Tj
ET
'''
    pdf(objects, [ops], fonts, os.path.join(folder, 'text-state.pdf'))


def render_modes(folder):
    objects = {10: simple_font('Helvetica-Bold', b'/WinAnsiEncoding')}
    content = b'1 0 0 rg 0 0 1 RG 1.5 w\n'
    for mode in range(8):
        y = 720 - 90 * mode
        content += b'q BT /F1 48 Tf %d Tr 40 %d Td (Mode %d Tr) Tj ET\n' % (mode, y, mode)
        if mode >= 4:
            # The clip of modes 4 to 7 applies to what is painted after ET.
            content += b'0 0.6 0 rg 40 %d 400 20 re f\n' % (y + 10)
        content += b'Q\n'
    pdf(objects, [content], {'F1': 10}, os.path.join(folder, 'render-modes.pdf'))


def encodings(folder):
    objects = {
        10: simple_font('Helvetica', b'/WinAnsiEncoding'),
        11: simple_font('Times-Roman', b'/MacRomanEncoding'),
        12: simple_font('Helvetica', b'<< /BaseEncoding /WinAnsiEncoding /Differences [65 /Aring /Eacute 97 /aogonek /zcaron] >>'),
        13: simple_font('Times-Roman', b'<< /BaseEncoding /MacRomanEncoding /Differences [128 /Euro 48 /one /zero] >>'),
        14: simple_font('Courier', b'<< /Differences [39 /quotesingle 96 /grave 128 /Lslash /lslash /OE /oe /fi /fl] >>'),
        15: simple_font('Times-Italic'),
    }
    win = bytes(range(0x80, 0x100))
    # The codes Mac Roman leaves undefined are shown differently by every
    # renderer; they are left out.
    undefined = {173, 176, 178, 179, 182, 183, 184, 185, 186, 189, 195, 197, 198, 215, 240}
    mac = bytes(c for c in range(0x80, 0x100) if c not in undefined)
    lines = [
        (b'F1', b'(WinAnsi: \\223quotes\\224 \\226 dash \\227 \\225 bullet \\200 euro \\205 \\231 \\251 \\256) Tj'),
        (b'F1', b'<' + win[:40].hex().encode() + b'> Tj'),
        (b'F1', b'<' + win[40:80].hex().encode() + b'> Tj'),
        (b'F1', b'<' + win[80:].hex().encode() + b'> Tj'),
        (b'F2', b'(MacRoman: \\322quotes\\323 \\320 \\321 \\245 \\333 \\212\\216\\237) Tj'),
        (b'F2', b'<' + mac[:40].hex().encode() + b'> Tj'),
        (b'F2', b'<' + mac[40:80].hex().encode() + b'> Tj'),
        (b'F2', b'<' + mac[80:].hex().encode() + b'> Tj'),
        (b'F3', b'(ABC abc: differences over WinAnsi \\351\\374) Tj'),
        (b'F4', b'(\\200 010 differences over MacRoman \\216) Tj'),
        (b'F5', b'(Built-in \'quote\' `grave` \\200\\201\\202\\203\\204\\205) Tj'),
        (b'F6', b'(Standard encoding: \\241\\242\\243 \\252\\272 \\256\\257 \\341\\351\\372) Tj'),
    ]
    content = b'BT\n'
    for i, (font, show) in enumerate(lines):
        content += b'/%s 16 Tf 1 0 0 1 30 %d Tm %s\n' % (font, 740 - 40 * i, show)
    content += b'ET\n'
    fonts = {'F%d' % (i + 1): 10 + i for i in range(6)}
    pdf(objects, [content], fonts, os.path.join(folder, 'encodings.pdf'))


def find_urw():
    for d in URW_DIRS:
        if os.path.exists(os.path.join(d, 'NimbusSans-Regular.pfb')) or os.path.exists(os.path.join(d, 'NimbusSans-Regular.t1')):
            return d
    return None


EMBED_PS = r'''%!PS
/reenc { findfont dup length dict copy dup /Encoding ISOLatin1Encoding put definefont pop } def
/S /NimbusSans-Regular reenc
/R /NimbusRoman-Italic reenc
/M /NimbusMonoPS-Bold reenc
/Y /StandardSymbolsPS findfont def
/S findfont 22 scalefont setfont 40 720 moveto (Embedded sans: Quick brown fox 0123) show
40 690 moveto (Accents: \311t\351 \340 \374ber \361 \347a \370 \345 \337) show
/R findfont 22 scalefont setfont 40 650 moveto (Roman italic: jumps over the lazy dog) show
40 620 moveto (\253guillemets\273 \277questions? \241yes! \251 \256 \260) show
/M findfont 18 scalefont setfont 40 580 moveto (Mono bold: if (x) { y = 1; }) show
Y 20 scalefont setfont 40 540 moveto (abgdpq \245 \310) show
/S findfont 30 scalefont setfont 40 480 moveto 4 0 (Spaced text and words) ashow
gsave 300 300 translate 30 rotate 0 0 moveto /R findfont 26 scalefont setfont (Rotated embedded) show grestore
/S findfont 40 scalefont setfont 40 200 moveto (Outline) true charpath 1 setlinewidth stroke
showpage
'''


def embedded_fonts(folder):
    gs = shutil.which('gs')
    if gs is None:
        return False
    ps = os.path.join(folder, 'embed-source.ps')
    with open(ps, 'w', encoding='latin-1') as f:
        f.write(EMBED_PS)
    ok = True
    for name, level in (('embedded-type1.pdf', ['-dCompatibilityLevel=1.1']), ('embedded-cff.pdf', [])):
        run = subprocess.run([gs, '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=pdfwrite'] + level +
                             ['-sOutputFile=' + os.path.join(folder, name), ps], capture_output=True)
        ok = ok and run.returncode == 0
    if os.path.exists(DEJAVU):
        with open(os.path.join(folder, 'ttf-source.ps'), 'w') as f:
            f.write('/DejaVuSans findfont 24 scalefont setfont 40 700 moveto (Type 42 from pdfwrite: Hamburgefonts) show\n'
                    '/DejaVuSans findfont 16 scalefont setfont 40 660 moveto (0123456789 ,.;:!? [brackets] {braces}) show\n'
                    'showpage\n')
        run = subprocess.run([gs, '-q', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=pdfwrite',
                              '-sOutputFile=' + os.path.join(folder, 'embedded-truetype-subset.pdf'),
                              os.path.join(folder, 'ttf-source.ps')], capture_output=True)
        ok = ok and run.returncode == 0
    os.remove(ps)
    if os.path.exists(os.path.join(folder, 'ttf-source.ps')):
        os.remove(os.path.join(folder, 'ttf-source.ps'))
    return ok


# ---- a whole TrueType program, non-symbolic, WinAnsi ----

def ttf_tables(data):
    n = struct.unpack('>H', data[4:6])[0]
    tables = {}
    for i in range(n):
        tag, _, off, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode('latin-1')] = (off, length)
    return tables


def ttf_unicode_map(data, tables):
    off = tables['cmap'][0]
    count = struct.unpack('>H', data[off + 2:off + 4])[0]
    for i in range(count):
        plat, enc, sub = struct.unpack('>HHI', data[off + 4 + 8 * i:off + 12 + 8 * i])
        at = off + sub
        if plat == 3 and enc == 1 and struct.unpack('>H', data[at:at + 2])[0] == 4:
            segx2 = struct.unpack('>H', data[at + 6:at + 8])[0]
            seg = segx2 // 2
            ends = struct.unpack('>%dH' % seg, data[at + 14:at + 14 + segx2])
            starts = struct.unpack('>%dH' % seg, data[at + 16 + segx2:at + 16 + 2 * segx2])
            deltas = struct.unpack('>%dh' % seg, data[at + 16 + 2 * segx2:at + 16 + 3 * segx2])
            ro_at = at + 16 + 3 * segx2
            ranges = struct.unpack('>%dH' % seg, data[ro_at:ro_at + segx2])
            m = {}
            for s in range(seg):
                for c in range(starts[s], ends[s] + 1):
                    if ranges[s] == 0:
                        g = (c + deltas[s]) & 0xFFFF
                    else:
                        p = ro_at + 2 * s + ranges[s] + 2 * (c - starts[s])
                        g = struct.unpack('>H', data[p:p + 2])[0]
                        g = (g + deltas[s]) & 0xFFFF if g else 0
                    m[c] = g
            return m
    return {}


WINANSI_HIGH = [0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
                0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
                0x0153, 0, 0x017E, 0x0178]


def winansi_unicode(code):
    if 0x80 <= code < 0xA0:
        return WINANSI_HIGH[code - 0x80]
    return code


def truetype_whole(folder):
    if not os.path.exists(DEJAVU):
        return False
    with open(DEJAVU, 'rb') as f:
        data = f.read()
    tables = ttf_tables(data)
    head = tables['head'][0]
    upem = struct.unpack('>H', data[head + 18:head + 20])[0]
    hhea = tables['hhea'][0]
    metrics = struct.unpack('>H', data[hhea + 34:hhea + 36])[0]
    hmtx = tables['hmtx'][0]
    umap = ttf_unicode_map(data, tables)

    def advance(glyph):
        g = min(glyph, metrics - 1)
        return struct.unpack('>H', data[hmtx + 4 * g:hmtx + 4 * g + 2])[0] * 1000 // upem

    widths = [advance(umap.get(winansi_unicode(c), 0)) for c in range(32, 256)]
    comp = zlib.compress(data)
    objects = {
        10: (b'<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 /Widths [%s] '
             b'/Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>' % b' '.join(b'%d' % w for w in widths)),
        11: (b'<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] '
             b'/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 12 0 R >>'),
        12: stream_obj(b'/Length1 %d' % len(data), comp, b'/Filter /FlateDecode'),
    }
    content = b'BT /F1 20 Tf 40 730 Td (Whole TrueType program, WinAnsi codes:) Tj\n'
    content += b'0 -34 Td (\\223Quotes\\224 \\221single\\222 \\226 en \\227 em \\225 \\200 \\205 \\231 \\206\\207) Tj\n'
    content += b'0 -34 Td (Accents: \\311t\\351 \\340 \\374ber \\361 \\347a \\370 \\345 \\337 \\212\\232\\216\\236) Tj\n'
    content += b'0 -34 Td 2 Tc 6 Tw (Spacing on a TrueType font) Tj 0 Tc 0 Tw\n'
    high = bytes(range(0xA0, 0x100))
    for i in range(0, len(high), 32):
        content += b'0 -34 Td <%s> Tj\n' % high[i:i + 32].hex().encode()
    content += b'ET\n'
    pdf(objects, [content], {'F1': 10}, os.path.join(folder, 'truetype-whole.pdf'))
    return True


def missing_fonts(folder):
    names = ['Arial-BoldMT', 'TimesNewRomanPS-ItalicMT', 'CourierNewPSMT', 'Arial-BoldItalicMT',
             'TimesNewRomanPS-BoldMT', 'CourierNewPS-BoldItalicMT']
    objects, fonts = {}, {}
    content = b'BT\n'
    for i, name in enumerate(names):
        objects[10 + i] = simple_font(name, b'/WinAnsiEncoding')
        fonts['F%d' % i] = 10 + i
        content += b'/F%d 20 Tf 1 0 0 1 40 %d Tm (%s \\351\\340\\374) Tj\n' % (i, 720 - 40 * i, name.encode())
    content += b'ET\n'
    pdf(objects, [content], fonts, os.path.join(folder, 'missing-fonts.pdf'))


def missing_font_widths(folder):
    """Fonts the interpreter lacks, with Widths wider than any glyph of the
    substitute: the text must still advance by the document's widths."""
    objects, fonts = {}, {}
    content = b'BT\n'
    for i, (name, width) in enumerate([('Arial-BoldMT', 1000), ('TimesNewRomanPSMT', 1200)]):
        widths = b' '.join(b'%d' % width for _ in range(32, 127))
        objects[10 + i] = (b'<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding /FirstChar 32 '
                           b'/LastChar 126 /Widths [%s] >>' % (name.encode(), widths))
        fonts['F%d' % i] = 10 + i
        content += b'/F%d 24 Tf 1 0 0 1 40 %d Tm (widths of %s) Tj\n' % (i, 700 - 60 * i, name.encode())
    content += b'ET\n'
    pdf(objects, [content], fonts, os.path.join(folder, 'missing-font-widths.pdf'))


def wider_widths(folder):
    """Copies of the embedded-font fixtures whose Widths are a third wider
    than the programs' own, written in place (each number keeps its length,
    so the offsets stay): the text must advance by the document's widths."""
    import re

    def widen(match):
        def number(m):
            text = m.group(0)
            value = min(int(float(text) * 4 / 3), 10 ** len(text.split(b'.')[0]) - 1)
            return (b'%d' % value).rjust(len(text))
        return re.sub(rb'\d+(\.\d+)?', number, match.group(0))

    for source, target in (('embedded-type1.pdf', 'embedded-type1-widths.pdf'),
                           ('embedded-cff.pdf', 'embedded-cff-widths.pdf'),
                           ('embedded-truetype-subset.pdf', 'embedded-truetype-widths.pdf')):
        path = os.path.join(folder, source)
        if not os.path.exists(path):
            continue
        with open(path, 'rb') as f:
            data = f.read()
        with open(os.path.join(folder, target), 'wb') as f:
            f.write(re.sub(rb'/Widths\s*\[[^\]]*\]', widen, data))


def identity_unicode(folder):
    """A composite font no printer has: an Identity collection that is not
    embedded, whose CIDs are known only through ToUnicode, with W widths
    wider than any substitute's glyphs."""
    text = 'Identity CIDs through ToUnicode'
    cids = {ch: 3 + 2 * i for i, ch in enumerate(sorted(set(text)))}
    bfchar = b''.join(b'<%04x> <%04x>\n' % (cid, ord(ch)) for ch, cid in cids.items())
    to_unicode = b'/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n%d beginbfchar\n%sendbfchar\n' \
                 b'endcmap CMapName currentdict /CMap defineresource pop end end\n' % (len(cids), bfchar)
    widths = b' '.join(b'%d [%d]' % (cid, 700 if ch != ' ' else 400) for ch, cid in cids.items())
    objects = {
        10: b'<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+ArialMT /Encoding /Identity-H '
            b'/DescendantFonts [11 0 R] /ToUnicode 12 0 R >>',
        11: b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+ArialMT /CIDSystemInfo << /Registry (Adobe) '
            b'/Ordering (Identity) /Supplement 0 >> /FontDescriptor 13 0 R /DW 600 /W [%s] >>' % widths,
        12: stream_obj(b'', to_unicode),
        13: b'<< /Type /FontDescriptor /FontName /ABCDEF+ArialMT /Flags 32 /FontBBox [-665 -325 2000 1040] '
            b'/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>',
    }
    codes = b''.join(b'%04x' % cids[ch] for ch in text)
    content = b'BT /F0 24 Tf 1 0 0 1 40 700 Tm <%s> Tj 0 -40 Td [<%s> -2000 <%s>] TJ ET\n' % (
        codes, codes[:16], codes[16:])
    pdf(objects, [content], {'F0': 10}, os.path.join(folder, 'identity-unicode.pdf'))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    standard_fonts(folder)
    text_state(folder)
    render_modes(folder)
    encodings(folder)
    missing_fonts(folder)
    missing_font_widths(folder)
    identity_unicode(folder)
    if find_urw() is None or not embedded_fonts(folder) or not truetype_whole(folder):
        print('make_text_fixtures: fonts or Ghostscript missing (install fonts-urw-base35 fonts-dejavu-core)')
        return 77
    wider_widths(folder)
    return 0


if __name__ == '__main__':
    sys.exit(main())
