#!/usr/bin/env python3
"""Runs documents assembled the way the library writes them through
Ghostscript and checks the prolog procedure sets: the document frame, the
resource categories across page saves, the operand and dictionary stacks,
and the painting of the content and text operators."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import base64
import zlib

PROLOG_DIR = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', '..', 'prolog')
# Write order of the prolog items and the resource names each one carries.
RESOURCES = [
    ('7003', ['l3check']), ('7004', ['procset pdfvars']), ('7005', ['procset pdfutil']),
    ('7006', ['procset pdf']), ('7007', ['procset pdflev3']), ('7012', ['procset spots']),
    ('7008', ['procset pdftext']), ('7009', None),
    ('7010', ['procset pdfimage.prc', 'procset pdfimg2.prc']),
]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print('FAIL: ' + what)


def resource_text(rid):
    files = glob.glob(os.path.join(PROLOG_DIR, rid + '-*.ps'))
    if len(files) != 1:
        raise SystemExit('missing prolog resource %s' % rid)
    with open(files[0], 'rb') as f:
        data = f.read()
    # The library writes the resources with CR LF line ends.
    return data.replace(b'\r', b'').replace(b'\n', b'\r\n').decode('latin-1')


SETUP = ('currentdict readonly pop\n' 'end end\n' '/currentpacking where {pop setpacking}if\n'
         'VelpraVars/DocInitAll{[ PDFText]{/docinitialize get exec}forall }put\n'
         'VelpraVars/InitAll{[PDF PDFText PDFImage]{/initialize get exec}forall initgs}put\n'
         'VelpraVars/TermAll{[PDFImage PDFText PDF]{/terminate get exec}forall}put\n'
         'VelpraVars begin PDF begin\n' 'VelpraVars/DocInitAll get exec VelpraVars/InitAll get exec\n')
# The document's own save, and its restore in the trailer.
DOC_SAVE = 'userdict /VelpraDocSave [count 3 sub countdictstack save] put\n'
DOC_RESTORE = ('userdict /VelpraDocSave get aload pop 3 1 roll\n'
               '{countdictstack 1 index le {exit} if end} loop pop\n'
               '{count 2 sub 1 index le {exit} if 3 -1 roll pop} loop pop restore\n')
PROBE = '(STACK ) print count =only ( ) print countdictstack =\n'


def page(n, body, concat='', plate='', resources=''):
    return ('\n%%%%Page: %d %d\n' % (n, n) + plate + '%%BeginPageSetup\n'
            'userdict /VelpraPageSave save put\n' 'VelpraVars begin PDF begin VelpraVars/InitAll get exec\n'
            + concat + resources + '%%EndPageSetup\n'
            '0.000000 0.000000 612.000000 792.000000 RC\n' + body +
            'VelpraVars/TermAll get exec end end\n' 'userdict /VelpraPageSave get restore\n' 'showpage\n'
            '%%PageTrailer\n' '%%EndPage\n')


def document(pages, resources='', probe=False, prefix=''):
    out = [prefix, '%!PS-Adobe-3.0\n%%Version: 1 3\n%%Creator: Brontec(R) VELPRA Plug-In 2.0\n'
           '%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 612 792\n'
           '%%Pages: ' + str(len(pages)) + '\n%%EndComments\n']
    for rid, _ in RESOURCES:
        out.append(resource_text(rid))
        if rid == '7003':
            out.append(DOC_SAVE + '/currentpacking where{pop currentpacking true setpacking}if\n')
        if rid == '7004':
            out.append('VelpraVars begin PDF begin\n')
    out.append(SETUP + resources + 'VelpraVars/TermAll get exec end end\n%%EndSetup\n')
    if probe:
        out.append(PROBE)
    for p in pages:
        out.append(p)
        if probe:
            out.append(PROBE)
    out.append('%%Trailer\n' + DOC_RESTORE + '%%EOF\n')
    return ''.join(out)


def run_gs(ps, device, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'doc.ps')
        with open(path, 'w', encoding='latin-1', newline='') as f:
            f.write(ps)
        outfile = os.path.join(tmp, 'out')
        args = ['gs', '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=' + device]
        if device == 'ppmraw':
            args += ['-r36', '-sPAPERSIZE=letter', '-dFIXEDMEDIA', '-sOutputFile=' + outfile + '%d']
        proc = subprocess.run(args + list(extra) + [path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        text = proc.stdout.decode('latin-1')
        images = []
        for n in range(1, 100):
            name = outfile + str(n)
            if not os.path.exists(name):
                break
            with open(name, 'rb') as f:
                images.append(read_ppm(f.read()))
        return proc.returncode, text, images


def read_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def pixel(image, x, y):
    """The colour at page point (x, y) of a 36 dpi rendering of a letter page."""
    width, height, pix = image
    px, py = int(x * 0.5), int((792 - y) * 0.5)
    i = (py * width + px) * 3
    return tuple(pix[i:i + 3])


def clean_run(name, ps, device='nullpage', extra=()):
    rc, text, images = run_gs(ps, device, extra)
    check(rc == 0 and 'Error' not in text, '%s: Ghostscript reported an error:\n%s' % (name, text))
    stacks = [l for l in text.split('\n') if l.startswith('STACK ')]
    check(all(s == 'STACK 0 3' for s in stacks), '%s: a page changed the stacks: %s' % (name, stacks))
    return text, images


def colour_checks(name, image, table):
    named = {'red': (255, 0, 0), 'green': (0, 255, 0), 'blue': (0, 0, 255), 'white': (255, 255, 255),
             'black': (0, 0, 0), 'cmykblack': (35, 31, 32), 'magenta': (255, 0, 255)}
    for x, y, want in table:
        got = pixel(image, x, y)
        check(got == named[want], '%s: at (%d, %d) expected %s, got %s' % (name, x, y, want, got))


def test_sources():
    for rid, names in RESOURCES:
        text = resource_text(rid).replace('\r\n', '\n')
        for number, line in enumerate(text.split('\n'), 1):
            check(len(line) <= 255, '%s line %d longer than 255 characters' % (rid, number))
        begins = [l[len('%%BeginResource: '):] for l in text.split('\n') if l.startswith('%%BeginResource: ')]
        ends = [l for l in text.split('\n') if l == '%%EndResource']
        check(len(begins) == len(ends) and begins, '%s: unbalanced resource comments' % rid)
        if names:
            check(begins == names, '%s: resource names %s' % (rid, begins))


# Document-level resources of every category the emitted code uses.
GLOBAL_RESOURCES = r'''/N5 DefaultRGB  /ColorSpace defineRes pop
DefaultCMYK DefaultCMYK  /ColorSpace defineRes pop
/N6 [/Indexed DefaultRGB 1
<ffffff00ff00>] /ColorSpace defineRes pop
/N20 [/CIEBasedABC << /WhitePoint [0.9505 1 1.089] >>] /ColorSpace defineRes pop
/N21 [/CIEBasedA << /WhitePoint [0.9505 1 1.089] >>] /ColorSpace defineRes pop
/N3 <<
/OP false
/op true
/LW 3
/D [ [3 2 ] 0 ]
/TR {}
/BG /_defaultblackgeneration load
/UCR /_defaultundercolorremoval load
/HT /_defaulthalftone load
>> /ExtGState defineRes pop
/N4 <<
/OP true
/op false
/TR [{} /_defaulttransfer load {} {} ]
>> /ExtGState defineRes pop
/N7  { 1 exch sub } bind
/Function defineRes pop
/N8 << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>/FunctionDictionary defineRes pop
/N9 <</HalftoneType 1
/Frequency 60 /Angle 45 /SpotFunction {dup mul exch dup mul add 1 exch sub}
>> /Halftone defineRes pop
/N10 <<
/FormType 1
/BBox [0 0 100 50 ]
/Matrix [1 0 0 1 0 0]
/PaintProc {pop save {
0 0 1 rg 0 0 100 50 re f
} exec restore} bind >> /Form defineRes pop
/N11 <<
/PatternType 1
/PaintType 1
/TilingType 1
/BBox [0 0 10 10 ]
/XStep 10
/YStep 10
/Matrix [1 0 0 1 0 0]
/PaintProc {begin 10 dict begin save /gs {gsDI} def
/N3 /ExtGState findRes  gs
0 0 6 10 re f
restore end end} bind >> /PatternPrototype defineRes pop
/N13 <<
/PatternType 1
/PaintType 2
/TilingType 1
/BBox [0 0 10 10 ]
/XStep 10
/YStep 10
/Matrix [1 0 0 1 0 0]
/PaintProc {begin 10 dict begin save /gs {gsDI} def
/sfc {} store /ssc {} store
1 0 0 rg 0 0 10 10 re f
restore end end} bind >> /PatternPrototype defineRes pop
/N14 <<
/PatternType 2
/Shading << /ShadingType 2 /ColorSpace DefaultRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>
/Matrix [1 0 0 1 0 0]
>> /PatternPrototype defineRes pop
/N15 /Helvetica findfont dup length dict copy dup /FID undef definefont pop
/N16 8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def
/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for
/BuildChar {exch pop 32 eq {1000 0 setcharwidth} {1000 0 0 0 800 800 setcachedevice
0 0 moveto 800 0 lineto 800 800 lineto 0 800 lineto closepath fill} ifelse} bind def
currentdict end /font defineRes pop
'''

# Every category: found after the set-up, inside a later page.
USE_ALL = r'''/N5 /ColorSpace findRes  cs 0 0 1 sc
/N3 /ExtGState findRes  gs
true setoverprint
/N7 /Function findRes pop /N8 /FunctionDictionary findRes pop /N9 /Halftone findRes pop
/N11 /N11 /PatternPrototype findRes makePat
/N14 /N14 /PatternPrototype findRes makePat
/Pattern cs /N11 /MadePattern findRes scn 100 100 50 50 re f
/Pattern cs /N14 /MadePattern findRes scn 200 100 50 50 re f
/N10 /Form findRes EF
BT /N15  12 Tf 72 700 Td (Hello) Tj ET
BT /N16  12 Tf 72 600 Td (Hello) Tj ET
'''


def test_frame():
    page_res = ('/N30 <<\n/OP false\n/op false\n/LW 2\n>> /ExtGState defineRes pop\n'
                '/N31 DefaultGray  /ColorSpace defineRes pop\n')
    gone = ('mark {/N30 /ExtGState findRes} stopped {(GONE30\\n) print} if cleartomark\n'
            'mark {/N31 /ColorSpace findRes} stopped {(GONE31\\n) print} if cleartomark\n')
    pages = [
        page(1, USE_ALL + '/N30 /ExtGState findRes  gs\nfalse setoverprint\n/N31 /ColorSpace findRes  cs 0.5 sc\n',
             resources=page_res),
        page(2, USE_ALL + gone, concat='[0 -1 1 0 0.000000 612.000000] concat\n',
             plate='%%PlateColor: Cyan\n'),
        page(3, ''),
        page(2, USE_ALL + gone, concat='[0 -1 1 0 0.000000 612.000000] concat\n'),
    ]
    ps = document(pages, GLOBAL_RESOURCES, probe=True)
    text, _ = clean_run('frame', ps)
    stacks = [l for l in text.split('\n') if l.startswith('STACK ')]
    check(len(stacks) == 5, 'frame: expected 5 stack probes, got %d' % len(stacks))
    check(text.count('GONE30') == 2 and text.count('GONE31') == 2,
          'frame: page-level resources survived the page restore:\n' + text)
    _, bbox = run_gs(document(pages, GLOBAL_RESOURCES), 'bbox')[:2]
    check(bbox.count('%%BoundingBox') == 4, 'frame: expected 4 pages from the bbox device:\n' + bbox)


def test_levels():
    ps = document([page(1, USE_ALL)], GLOBAL_RESOURCES)
    rc, text, _ = run_gs(ps, 'nullpage', ['-c', 'userdict /languagelevel 1 put', '-f'])
    check('Level 2 or 3' in text and 'Error: /' not in text, 'level 1: no readable message:\n' + text)
    rc, text, _ = run_gs(document([page(1, USE_ALL + '(PAGE1DONE) print\n')], GLOBAL_RESOURCES),
                         'nullpage', ['-c', 'userdict /languagelevel 2 put', '-f'])
    check(rc == 0 and 'PAGE1DONE' in text and 'Error' not in text, 'level 2: document failed:\n' + text)


PAINT = r'''1 0 0 rg 0 0 1 RG 20 w
50 700 m 250 700 l S
50 600 200 50 re f
0 1 0 rg q 1 1 0 rg 0 0 0 RG 5 w Q 50 500 200 50 re f
q 300 600 100 100 re W n 250 550 200 200 re f Q
0 0 1 rg 1 0 0 RG 10 w 300 400 100 100 re B
DefaultCMYK cs 0 0 0 1 sc 50 300 100 100 re f
/N6 /ColorSpace findRes  cs 1 sc 200 300 50 50 re f
/N11 /N11 /PatternPrototype findRes makePat
/N13 /N13 /PatternPrototype findRes makePat
/Pattern cs /N11 /MadePattern findRes scn 400 100 100 100 re f
[/Pattern DefaultRGB ] cs 1 0 1 /N13 /MadePattern findRes scn 50 100 100 100 re f
1 0 0 rg 300 250 m 400 250 l 400 350 l 300 350 l h 320 270 m 320 330 l 380 330 l 380 270 l h f*
'''
PAINT_CHECKS = [(150, 700, 'blue'), (150, 625, 'red'), (150, 525, 'green'), (350, 650, 'green'),
                (260, 560, 'white'), (440, 740, 'white'), (350, 450, 'blue'), (300, 450, 'red'),
                (100, 350, 'cmykblack'), (225, 325, 'green'), (402, 105, 'black'), (408, 105, 'white'),
                (75, 150, 'magenta'), (310, 300, 'red'), (350, 300, 'white')]

TEXT = r'''q BT /N16  40 Tf 1 0 0 rg 50 700 Td (A) Tj (A) Tj [-2000] TJ (A) Tj ET Q
q BT /N16  40 Tf 0 0 1 rg 50 600 Td 10 Tc (AA) Tj ET Q
q BT /N16  40 Tf 0 1 0 rg 50 500 Td 50 Tz (AA) Tj ET Q
q BT /N16  40 Tf 0 0 0 rg 50 400 Td 20 Tw (A A) Tj ET Q
q BT /N16  40 Tf 1 0 0 RG 0 0 1 rg 2 w 1 Tr 50 300 Td (A) Tj ET Q
q BT 7 Tr /N16  40 Tf 300 300 Td (A) Tj ET 0 1 0 rg 250 250 200 200 re f Q
q BT /N16  40 Tf 1 0 0 rg 20 Ts 300 650 Td (A) Tj ET Q
q BT /N16  40 Tf  20 Tf 0 0 1 rg 400 650 Td (A) Tj ET Q
q BT /N16  40 Tf 0 0 1 rg q 50 Tc Q 1 0 0 1 300 550 Tm (AA) Tj ET Q
q BT /N16  40 Tf 1 0 0 rg 50 TL 450 550 Td (A) ' ET Q
q BT /N16  40 Tf 0 1 0 rg 100 150 TD (A) Tj T* (A) Tj 5 10 (AA) " ET Q
q BT /N16  40 Tf 1 0 0 RG 0 0 1 rg 4 w 2 Tr 450 400 Td (A) Tj ET Q
q BT /N16  40 Tf 1 0 0 rg 4 Tr 450 300 Td (A) Tj ET 0 1 0 rg 440 290 100 100 re f Q
q BT /N16  40 Tf 0 0 1 rg 3 Tr 450 200 Td (A) Tj 0 Tr (A) Tj ET Q
'''
TEXT_CHECKS = [(60, 710, 'red'), (100, 710, 'red'), (135, 710, 'white'), (220, 710, 'red'),
               (170, 710, 'white'), (60, 610, 'blue'), (95, 610, 'white'), (110, 610, 'blue'),
               (60, 510, 'green'), (68, 510, 'white'), (75, 510, 'green'),
               (60, 410, 'black'), (100, 410, 'white'), (160, 410, 'black'), (130, 410, 'white'),
               (50, 316, 'red'), (66, 316, 'white'), (316, 316, 'green'), (260, 260, 'white'),
               (310, 690, 'red'), (310, 660, 'white'), (405, 655, 'blue'), (405, 680, 'white'),
               (310, 560, 'blue'), (345, 560, 'blue'), (460, 510, 'red'), (460, 560, 'white'),
               (110, 160, 'green'), (110, 310, 'green'), (110, 460, 'green'), (140, 460, 'white'),
               (155, 460, 'green'), (466, 416, 'blue'), (450, 416, 'red'), (466, 316, 'green'),
               (500, 380, 'white'), (466, 216, 'white'), (506, 216, 'blue')]

STATE = r'''/N3 /ExtGState findRes  gs
true setoverprint
(LW ) print currentlinewidth cvi =only ( D ) print currentdash exch ==only cvi =only
0 0 10 10 re f ( FILLOP ) print currentoverprint =only
0 0 m 10 10 l S ( STROKEOP ) print currentoverprint =only
/N4 /ExtGState findRes  gs
false setoverprint
0 0 m 10 10 l S ( STROKEOP2 ) print currentoverprint =only
0 0 10 10 re f ( FILLOP2 ) print currentoverprint =only
/DefaultGray /N21 /ColorSpace findRes dd
0 0 10 10 re f ( GRAY ) print currentcolorspace 0 get =only
/DefaultRGB /N20 /ColorSpace findRes dd
1 0 0 rg 0 0 10 10 re f ( RGB ) print currentcolorspace 0 get =only
[/Indexed DefaultRGB 300 <00>] cs 5 sc 0 0 10 10 re f [/Bogus] CS 1 SC 0 0 m 10 10 l S
()=
'''


# A Type 3 font written the way the font code writes it, and the font
# procedures TZ and TZzero.
FONTS = r"""%%BeginResource: font /T3X
10 dict begin
T3Defs
/FontType 3 def
/FontName /N40 def
/FontMatrix [0.001 0 0 0.001 0 0 ] def
/FontBBox [0 0 1000 1000 ] def
/Encoding [
65 nND
/sq/dot
189 nND
] def
/GlyphProcs 3 dict begin
/.notdef {250 0 d0} bind def
/sq { save
1000 0 0 0 800 800 d1
0 0 1 rg
0 0 800 800 re f
restore } bind def
/dot { save
1000 0 d0
0 1 0 rg
0 0 400 400 re f
restore } bind def
currentdict end def
FontName currentdict end
definefont pop
%%EndResource
[/T3X /N40 -1 TZ
[/N42 /Helvetica 1 TZ
[/N43 /Helvetica 0 TZ
[ 65 /B/C 200 /A
/N44 /Helvetica -1 TZ
/N50 (ABC+Gothic-T0) /Identity-H [(ABC+Gothic)] /Adobe-Japan1 [ /SansSerif ]  0 0 TZzero
"""
FONT_PAGE = r"""BT /N40  40 Tf 1 0 0 rg 50 700 Td (AB) Tj ET
100 600 40 40 re f
BT /N50  12 Tf 72 72 Td <0041> Tj ET
(ENC ) print /N42 findfont /Encoding get dup 128 get =only ( ) print 233 get =only
( ) print /N43 findfont /Encoding get 135 get =only
( ) print /N44 findfont /Encoding get dup 65 get =only ( ) print dup 66 get =only ( ) print 200 get =only
( ) print 0.5 0 /Round /Function findRes exec 100 mul round cvi =only
( ) print 0.5 /N60 /Function findRes exec 100 mul round cvi =only
()=
"""
FONT_RESOURCES = r"""/N60 [7 dict begin
/Domain [0 1 ] def
/C0 [0 ] def
/C1 [1 ] def
/N 2 def
/DimOut 1 def
currentdict end {begin domainClip applyInterpFunc end} bind aload pop] cvx readonly
/Function defineRes pop
"""


def test_fonts():
    ps = document([page(1, FONT_PAGE)], GLOBAL_RESOURCES + FONT_RESOURCES + FONTS, probe=True)
    text, images = clean_run('fonts', ps, 'ppmraw')
    line = [l for l in text.split('\n') if l.startswith('ENC ')]
    want = 'ENC Euro eacute aacute B C A 75 25'
    check(line and line[0].strip() == want, 'fonts: got %r, want %r' % (line, want))
    if images:
        colour_checks('type 3', images[0], [(60, 710, 'red'), (95, 705, 'green'), (100, 720, 'white'),
                                            (120, 620, 'red')])


def a85(data, opener='<~'):
    return opener + base64.a85encode(data).decode('ascii') + '~>'


def inline(x, y, keys, data):
    return 'q 100 0 0 100 %d %d cm BI\n%s\nID\n%sEI\nQ\n' % (x, y, keys, data)


IMAGE_FORMS = (
    '/N70 <<\n/FormType 1\n/BBox [0 0 1 1 ]\n/Matrix [1 0 0 1 0 0]\n/PaintProc {pop save {\n'
    'BI\n/Width 1\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n/Decode [0 1 0 1 0 1]\n'
    '/Filter [/ASCII85Decode /FlateDecode]\n/DataSource {{' + a85(zlib.compress(b'\x00\xff\x00')) +
    '\n} 0 get}\nID\nEI\n'
    'BI\n/Width 2\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n/Decode [0 1 0 1 0 1]\n'
    '/Filter /ASCII85Decode\n/DataSource {{' + a85(b'\xff\x00\x00') + a85(b'\x00\x00\xff') +
    '\n} _i get /_i _i 1 add 81 mod def}\n/_i 0\nID \nEI\n'
    '} exec restore} bind >> /Form defineRes pop\n')
IMAGES = (
    inline(50, 650, '/Width 2\n/Height 2\n/BitsPerComponent 8\n/ColorSpace DefaultGray\n/Decode [0 1]\n'
           '/Filter /ASCII85Decode', a85(b'\x00\xff\xff\x00', '')) +
    inline(200, 650, '/Width 2\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n'
           '/Decode [0 1 0 1 0 1]\n/Filter /FlateDecode', zlib.compress(b'\xff\x00\x00\x00\x00\xff').decode('latin-1') + '\n') +
    inline(350, 650, '/Width 1\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n/Decode [0 1 0 1 0 1]',
           '\x00\xff\x00\n') +
    inline(450, 650, '/Width 1\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n/Decode [0 1 0 1 0 1]\n'
           '/Filter /ASCIIHexDecode', 'ff0000>') +
    '0 0 1 rg\n' + inline(50, 500, '/Width 1\n/Height 1\n/BitsPerComponent 1\n/ImageMask true\n/Decode [0 1]\n'
                          '/Filter /ASCIIHexDecode', '00>') +
    'q 100 0 0 100 200 500 cm /N70 /Form findRes EF Q\n'
    '1 0 0 rg 50 350 100 100 re f\n' +
    inline(50, 350, '/Width 2\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultGray\n/Decode [0 1]\n'
           '/ImageType 4\n/MaskColor [255 ]\n/Filter /ASCII85Decode', a85(b'\x00\xff', '')) +
    # Data beyond what the image reads is skipped, never run.
    inline(450, 500, '/Width 1\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultGray\n/Decode [0 1]\n'
           '/Filter /ASCII85Decode', a85(b'\x00' + b'(junk} quit', '')) +
    inline(350, 350, '/Width 1\n/Height 1\n/BitsPerComponent 8\n/ColorSpace DefaultRGB\n'
           '/Decode [0 1 0 1 0 1]\n/Filter /FlateDecode',
           (zlib.compress(b'\x00\xff\x00') + b'(garbage} quit').decode('latin-1') + '\n') +
    '(IMAGESDONE) print\n')
IMAGE_CHECKS = [(75, 725, 'black'), (125, 725, 'white'), (75, 675, 'white'), (125, 675, 'black'),
                (225, 700, 'red'), (275, 700, 'blue'), (400, 700, 'green'), (500, 700, 'red'),
                (100, 550, 'blue'), (250, 550, 'blue'), (275, 550, 'blue'), (225, 550, 'red'),
                (75, 400, 'black'), (125, 400, 'red'), (500, 550, 'black'),
                (400, 400, 'green')]


def test_images():
    ps = document([page(1, IMAGES)], GLOBAL_RESOURCES + IMAGE_FORMS, probe=True)
    text, images = clean_run('images', ps, 'ppmraw')
    check('IMAGESDONE' in text, 'images: page did not complete:\n' + text)
    if images:
        colour_checks('images', images[0], IMAGE_CHECKS)


def test_rendering():
    ps = document([page(1, PAINT), page(2, TEXT)], GLOBAL_RESOURCES, probe=True)
    _, images = clean_run('rendering', ps, 'ppmraw')
    check(len(images) == 2, 'rendering: expected 2 pages, got %d' % len(images))
    if len(images) == 2:
        colour_checks('paint', images[0], PAINT_CHECKS)
        colour_checks('text', images[1], TEXT_CHECKS)


def test_state():
    text, _ = clean_run('state', document([page(1, STATE)], GLOBAL_RESOURCES, probe=True))
    want = ('LW 3 D [3 2]0 FILLOP true STROKEOP false STROKEOP2 true FILLOP2 false '
            'GRAY CIEBasedA RGB CIEBasedABC')
    line = [l for l in text.split('\n') if l.startswith('LW ')]
    check(line and line[0].strip() == want, 'state: got %r, want %r' % (line, want))


# A spot colour whose tint transform counts its runs (red at full tint):
# painting in one colour again and again must not set it again, and the
# colour must still be right after q/Q, a stroke in another colour and a
# painting that changed the interpreter's colour inside a q.
COLOUR_SETTING = r"""userdict /TC 0 put
/N40 [/Separation /Spot DefaultRGB {userdict /TC 2 copy get 1 add put 1 exch sub 1 exch dup}] /ColorSpace defineRes pop
/N40 /ColorSpace findRes cs 1 sc
userdict /TC 0 put
20 0 8 8 re f (TC ) print userdict /TC get =only
1 1 39 {10 mul 20 exch 8 8 re f} for ( ) print userdict /TC get =
q 0 1 0 rg 100 100 50 50 re f Q
200 100 50 50 re f
0 0 1 RG 10 w 300 100 50 50 re B
0.5 g 400 100 50 50 re f
/N40 /ColorSpace findRes cs 1 sc 500 100 50 50 re f
0.5 sc 100 300 50 50 re f
1 sc q 0 g Q 200 300 50 50 re f
"""
COLOUR_SETTING_CHECKS = [(125, 125, 'green'), (225, 125, 'red'), (325, 125, 'red'), (302, 125, 'blue'),
                         (425, 125, 'grey'), (525, 125, 'red'), (125, 325, 'pink'), (225, 325, 'red')]


def test_colour_setting():
    text, images = clean_run('colour setting', document([page(1, COLOUR_SETTING)], GLOBAL_RESOURCES), 'ppmraw')
    runs = [l for l in text.split('\n') if l.startswith('TC ')]
    # After the first fill the next 39 in the same colour set nothing: the
    # transform runs no more.
    check(runs and len(set(runs[0].split()[1:])) == 1, 'colour setting: tint transform runs %r' % runs)
    if images:
        named = {'red': (255, 0, 0), 'green': (0, 255, 0), 'blue': (0, 0, 255), 'grey': (128, 128, 128),
                 'pink': (255, 128, 128)}
        for x, y, want in COLOUR_SETTING_CHECKS:
            got = pixel(images[0], x, y)
            check(all(abs(a - b) <= 2 for a, b in zip(got, named[want])),
                  'colour setting: at (%d, %d) expected %s, got %s' % (x, y, want, got))


# Tint transforms of one input from sampled and exponential functions become
# tables; others stay procedures. Each line: the values at tints 0, 0.25, 1
# and whether the procedure is a table (an array holding arrays of 256).
TINT_TABLES = r"""/_tt {
 /_p exch def
 /_p load dup length 3 gt {2 get dup type /arraytype eq {length 256 eq} {pop false} ifelse} {pop false} ifelse
 /_istab exch def
 (TINT) print [0 _p 0.25 _p 1 _p] {( ) print 1000 mul round cvi =only} forall ( ) print _istab =
} def
<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >> 3 _tproc _tt
<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /DataSource <00ff> >> 1 _tproc _tt
{2 div} 1 _tproc _tt
<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> 3 _tproc _tt
"""


def test_tint_tables():
    text, _ = clean_run('tint tables', document([page(1, TINT_TABLES)], GLOBAL_RESOURCES))
    got = [l.strip() for l in text.split('\n') if l.startswith('TINT')]
    want = ['TINT 1000 1000 1000 1000 750 750 1000 0 0 true', 'TINT 0 250 1000 true',
            'TINT 0 125 500 false',
            # Gives one value where three were asked: kept as it is.
            'TINT 0 250 1000 false']
    check(got == want, 'tint tables: got %r, want %r' % (got, want))


def main():
    test_sources()
    if shutil.which('gs') is None:
        print('gs not found: Ghostscript checks skipped')
        return 77
    test_frame()
    test_levels()
    test_rendering()
    test_state()
    test_colour_setting()
    test_tint_tables()
    test_fonts()
    test_images()
    if failures:
        print('%d check(s) failed' % len(failures))
        return 1
    print('all prolog checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
