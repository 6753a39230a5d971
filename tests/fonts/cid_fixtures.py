#!/usr/bin/env python3
"""Writes the composite-font fixtures for the render comparison into a folder:
PDFs with Type 0 fonts over a CIDFontType2 descendant (a subset of a Japanese
TrueType font) and a CIDFontType0 descendant (a subset of a CID-keyed CFF
font), with Identity-H and Identity-V text, a CIDToGIDMap stream, W widths
that differ from the programs' own, an embedded CMap stream, and a
predefined CMap over a font that is not embedded.
Exits with 77 when the fonts or fontTools are missing."""
import io
import os
import sys
import zlib

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    # The distribution's interpreter has fontTools where a private one may not.
    if sys.executable != '/usr/bin/python3' and os.path.exists('/usr/bin/python3'):
        os.execv('/usr/bin/python3', ['/usr/bin/python3'] + sys.argv)
    print('fontTools not installed')
    sys.exit(77)

TRUETYPE = ['/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf',
            '/usr/share/fonts/truetype/fonts-japanese-gothic.ttf']
CFF = ['/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc',
       '/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc']

TEXT = ['日本語のテキスト', '縦書きと横書き', 'ABC abc 123']


def first_existing(paths):
    for path in paths:
        if os.path.exists(path):
            return path
    return None


def subset_font(path, text, number=0):
    font = TTFont(path, fontNumber=number, lazy=False)
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    options.notdef_outline = True
    options.name_IDs = []
    options.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'BASE', 'VORG', 'DSIG']
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=''.join(text))
    subsetter.subset(font)
    return font


def stream(extra, data):
    data = zlib.compress(data)
    return b'<< /Length %d /Filter /FlateDecode %s >>\nstream\n' % (len(data), extra) + data + b'\nendstream'


def write_pdf(path, objects, contents):
    objs = dict(objects)
    kids = []
    for i, content in enumerate(contents):
        page, body = 100 + 2 * i, 101 + 2 * i
        objs[body] = stream(b'', content)
        objs[page] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents %d 0 R '
                      b'/Resources << /Font << /F1 10 0 R >> >> >>' % body)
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


def hex_codes(codes):
    return b'<' + b''.join(b'%04x' % c for c in codes) + b'>'


def widths_array(widths):
    return b'[' + b' '.join(b'%d [%d]' % (code, w) for code, w in sorted(widths.items())) + b']'


def horizontal_page(lines):
    """lines: code lists; shows them with sizes, spacing and TJ kerning."""
    out = b'BT /F1 24 Tf 20 340 Td ' + hex_codes(lines[0]) + b' Tj\n'
    out += b'0 -40 Td 3 Tc ' + hex_codes(lines[1]) + b' Tj 0 Tc\n'
    # Word spacing never applies to two-byte codes.
    out += b'0 -40 Td 30 Tw ' + hex_codes(lines[2]) + b' Tj 0 Tw\n'
    out += b'0 -40 Td [' + hex_codes(lines[0][:3]) + b' -500 ' + hex_codes(lines[0][3:]) + b'] TJ\n'
    out += b'/F1 16 Tf 0 -40 Td 2 Tr 1 0 0 RG ' + hex_codes(lines[1]) + b' Tj 0 Tr ET\n'
    return out


def vertical_page(lines):
    out = b'BT /F1 24 Tf 340 370 Td ' + hex_codes(lines[0]) + b' Tj ET\n'
    out += b'BT /F1 24 Tf 290 370 Td [' + hex_codes(lines[1][:3]) + b' -600 ' + hex_codes(lines[1][3:]) + b'] TJ ET\n'
    out += b'BT /F1 20 Tf 240 370 Td 4 Tc ' + hex_codes(lines[0]) + b' Tj ET\n'
    return out


def truetype_fixtures(folder, path):
    font = subset_font(path, TEXT)
    data = io.BytesIO()
    font.save(data)
    program = data.getvalue()
    cmap = font.getBestCmap()
    scale = 1000.0 / font['head'].unitsPerEm
    gid = {ch: font.getGlyphID(cmap[ord(ch)]) for ch in ''.join(TEXT)}
    widths = {g: round(font['hmtx'][font.getGlyphName(g)][0] * scale) for g in gid.values()}
    lines = [[gid[ch] for ch in line] for line in TEXT]
    for name, encoding, page in (('cid-truetype-h.pdf', b'/Identity-H', horizontal_page),
                                 ('cid-truetype-v.pdf', b'/Identity-V', vertical_page)):
        objects = {
            10: b'<< /Type /Font /Subtype /Type0 /BaseFont /IPAGT+IPAGothic /Encoding ' + encoding +
                b' /DescendantFonts [11 0 R] >>',
            11: b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IPAGT+IPAGothic /CIDSystemInfo << '
                b'/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 1000 '
                b'/W ' + widths_array(widths) + b' /CIDToGIDMap /Identity >>',
            12: b'<< /Type /FontDescriptor /FontName /IPAGT+IPAGothic /Flags 4 /FontBBox [0 -140 1000 880] '
                b'/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile2 13 0 R >>',
            13: stream(b'/Length1 %d' % len(program), program),
        }
        write_pdf(os.path.join(folder, name), objects, [page(lines)])

    # CIDs 1, 2, ... map to the glyphs in reverse order through a CIDToGIDMap
    # stream; CID 32 (the code <0020>) is a glyph, not a blank.
    glyphs = sorted(set(gid.values()))
    cid_of = {}
    table = [0] * (len(glyphs) + 33)
    for i, g in enumerate(reversed(glyphs)):
        cid = 32 if i == 0 else i
        cid_of[g] = cid
        table[cid] = g
    gid_map = b''.join(b'%c%c' % (g >> 8, g & 255) for g in table)
    cid_lines = [[cid_of[g] for g in line] for line in lines]
    cid_widths = {cid_of[g]: w for g, w in widths.items()}
    objects = {
        10: b'<< /Type /Font /Subtype /Type0 /BaseFont /IPAGT+IPAGothic /Encoding /Identity-H '
            b'/DescendantFonts [11 0 R] >>',
        11: b'<< /Type /Font /Subtype /CIDFontType2 /BaseFont /IPAGT+IPAGothic /CIDSystemInfo << '
            b'/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 1000 '
            b'/W ' + widths_array(cid_widths) + b' /CIDToGIDMap 14 0 R >>',
        12: b'<< /Type /FontDescriptor /FontName /IPAGT+IPAGothic /Flags 4 /FontBBox [0 -140 1000 880] '
            b'/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile2 13 0 R >>',
        13: stream(b'/Length1 %d' % len(program), program),
        14: stream(b'', gid_map),
    }
    page = horizontal_page(cid_lines)
    page += b'BT /F1 24 Tf 30 Tw 20 80 Td ' + hex_codes([32, cid_lines[0][1], 32]) + b' Tj ET\n'
    write_pdf(os.path.join(folder, 'cid-truetype-gidmap.pdf'), objects, [page])

    # W a fifth wider than the program's own widths: the glyphs advance by
    # the document's.
    wide = {cid: w * 6 // 5 for cid, w in cid_widths.items()}
    objects[11] = objects[11].replace(widths_array(cid_widths), widths_array(wide))
    write_pdf(os.path.join(folder, 'cid-truetype-wide.pdf'), objects, [horizontal_page(cid_lines)])


def cff_fixtures(folder, path):
    font = subset_font(path, TEXT)
    cff = font['CFF ']
    program = cff.compile(font)
    cmap = font.getBestCmap()
    top = cff.cff.topDictIndex[0]
    if not hasattr(top, 'ROS'):
        return
    cid = {}
    for ch in ''.join(TEXT):
        name = cmap[ord(ch)]
        cid[ch] = int(name[3:]) if name.startswith('cid') else font.getGlyphID(name)
    widths = {cid[ch]: font['hmtx'][cmap[ord(ch)]][0] for ch in ''.join(TEXT)}
    lines = [[cid[ch] for ch in line] for line in TEXT]
    name = top.rawDict.get('FontName', 'NotoSansCJK') if hasattr(top, 'rawDict') else 'NotoSansCJK'
    base = b'NOTOCJ+' + cff.cff.fontNames[0].encode()
    registry, ordering, supplement = top.ROS
    info = b'<< /Registry (%s) /Ordering (%s) /Supplement %d >>' % (registry.encode(), ordering.encode(), supplement)
    for file_name, encoding, page in (('cid-cff-h.pdf', b'/Identity-H', horizontal_page),
                                      ('cid-cff-v.pdf', b'/Identity-V', vertical_page)):
        objects = {
            10: b'<< /Type /Font /Subtype /Type0 /BaseFont /' + base + b' /Encoding ' + encoding +
                b' /DescendantFonts [11 0 R] >>',
            11: b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /' + base + b' /CIDSystemInfo ' + info +
                b' /FontDescriptor 12 0 R /DW 1000 /W ' + widths_array(widths) + b' >>',
            12: b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags 4 /FontBBox [-1000 -1000 3000 3000] '
                b'/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 13 0 R >>',
            13: stream(b'/Subtype /CIDFontType0C', program),
        }
        write_pdf(os.path.join(folder, file_name), objects, [page(lines)])
    # W a fifth wider than the program's own widths.
    wide = {c: w * 6 // 5 for c, w in widths.items()}
    objects[10] = objects[10].replace(b'/Identity-V', b'/Identity-H')
    objects[11] = objects[11].replace(widths_array(widths), widths_array(wide))
    write_pdf(os.path.join(folder, 'cid-cff-wide.pdf'), objects, [horizontal_page(lines)])

    # The same text through an embedded CMap: one-byte codes for ASCII (so
    # word spacing applies to the byte 32), two-byte codes for the rest.
    ascii_text = TEXT[2]
    others = sorted(set(''.join(TEXT[:2])))
    entries = [b'<%02x> %d' % (ord(ch), cid[ch]) for ch in sorted(set(ascii_text))]
    entries += [b'<%04x> %d' % (0x8140 + i, cid[ch]) for i, ch in enumerate(others)]
    program_text = (b'%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n'
                    b'/CIDSystemInfo ' + info + b' def\n/CMapName /Test-Mixed-H def\n/CMapType 1 def\n'
                    b'2 begincodespacerange\n<00> <80>\n<8140> <9ffc>\nendcodespacerange\n'
                    b'%d begincidchar\n' % len(entries) + b'\n'.join(entries) +
                    b'\nendcidchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n')

    def mixed(line):
        return b'<' + b''.join(b'%02x' % ord(ch) if ord(ch) < 128 else b'%04x' % (0x8140 + others.index(ch))
                               for ch in line) + b'>'
    objects = {
        10: b'<< /Type /Font /Subtype /Type0 /BaseFont /' + base + b' /Encoding 14 0 R /DescendantFonts [11 0 R] >>',
        11: b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /' + base + b' /CIDSystemInfo ' + info +
            b' /FontDescriptor 12 0 R /DW 1000 /W ' + widths_array(widths) + b' >>',
        12: b'<< /Type /FontDescriptor /FontName /' + base + b' /Flags 4 /FontBBox [-1000 -1000 3000 3000] '
            b'/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile3 13 0 R >>',
        13: stream(b'/Subtype /CIDFontType0C', program),
        14: stream(b'/Type /CMap /CMapName /Test-Mixed-H /CIDSystemInfo ' + info, program_text),
    }
    page = b'BT /F1 24 Tf 20 340 Td ' + mixed(TEXT[0]) + b' Tj 0 -40 Td 30 Tw ' + mixed(TEXT[2]) + b' Tj\n'
    page += b'0 -40 Td 0 Tw 5 Tc ' + mixed(TEXT[1] + ' ' + TEXT[2]) + b' Tj ET\n'
    write_pdf(os.path.join(folder, 'cid-cff-cmap.pdf'), objects, [page])


def predefined_fixture(folder):
    """A font left to the printer, through a predefined Unicode CMap."""
    objects = {
        10: b'<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-H '
            b'/DescendantFonts [11 0 R] >>',
        11: b'<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo << '
            b'/Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor 12 0 R /DW 1000 >>',
        12: b'<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6 /FontBBox [-200 -300 1200 900] '
            b'/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>',
    }
    page = b'BT /F1 24 Tf 20 340 Td <' + TEXT[0].encode('utf-16-be').hex().encode() + b'> Tj ET\n'
    write_pdf(os.path.join(folder, 'cid-predefined.pdf'), objects, [page])


def main():
    if len(sys.argv) != 2:
        print('usage: cid_fixtures.py OUTPUT_DIR')
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    truetype = first_existing(TRUETYPE)
    cff = first_existing(CFF)
    predefined_fixture(folder)
    if truetype is None and cff is None:
        print('no CJK fonts installed')
        return 77
    if truetype:
        truetype_fixtures(folder, truetype)
    if cff:
        cff_fixtures(folder, cff)
    return 0


if __name__ == '__main__':
    sys.exit(main())
