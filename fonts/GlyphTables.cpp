// Glyph names of the standard single-byte encodings, and the Unicode values
// of the glyph names they use.
#include "fonts/GlyphTables.h"

#include <algorithm>
#include <iterator>

namespace velpra {

namespace {

// Maps character codes to glyph names and glyph names to Unicode values and back, all from
// constant tables. The four encoding tables are indexed by code and hold .notdef where a code has
// no glyph. BuiltInDifferenceTable picks from them the codes a differences list must state.
// UnicodeOfGlyphName searches a name table first and then reads hexadecimal names;
// GlyphNameOfUnicode goes the other way over the same table, and MacRomanCodeOfUnicode combines
// the Macintosh names with UnicodeOfGlyphName. Nothing here changes at run time, so calls can come
// in any order.
const char* const kStandardNames[256] = {
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",
    "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",
    ".notdef", "endash", "dagger", "daggerdbl", "periodcentered", ".notdef", "paragraph", "bullet",
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", ".notdef", "questiondown",
    ".notdef", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",
    "dieresis", ".notdef", "ring", "cedilla", ".notdef", "hungarumlaut", "ogonek", "caron",
    "emdash", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", "AE", ".notdef", "ordfeminine", ".notdef", ".notdef", ".notdef", ".notdef",
    "Lslash", "Oslash", "OE", "ordmasculine", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", "ae", ".notdef", ".notdef", ".notdef", "dotlessi", ".notdef", ".notdef",
    "lslash", "oslash", "oe", "germandbls", ".notdef", ".notdef", ".notdef", ".notdef",
};

// Below 128 this differs from kStandardNames only at 39 (quotesingle for quoteright) and 96 (grave
// for quoteleft); BuiltInDifferenceTable relies on that. Code 202 is a second space, and codes
// such as 173 hold .notdef, so a search by Unicode value finds nothing for them.
const char* const kMacRomanNames[256] = {
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", ".notdef",
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", ".notdef", "AE", "Oslash",
    ".notdef", "plusminus", ".notdef", ".notdef", "yen", "mu", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", "ordfeminine", "ordmasculine", ".notdef", "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", ".notdef", "florin", ".notdef", ".notdef", "guillemotleft",
    "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", ".notdef",
    "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    ".notdef", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",
    "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron",
};

// From 32 up no code is .notdef: 127, 129, 141, 143, 144 and 157 hold bullet, as the real bullet
// at 149 does. Code 160 repeats space and 173 repeats hyphen, so several codes can share one name
// and a name does not lead back to a single code.
const char* const kWinAnsiNames[256] = {
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "bullet",
    "Euro", "bullet", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "bullet", "Zcaron", "bullet",
    "bullet", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "bullet", "zcaron", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// Many of these names, such as Asmall or centoldstyle, have no entry in kGlyphUnicodes and are not
// hexadecimal names, so UnicodeOfGlyphName gives 0 for them. Code 32 and the plain punctuation
// keep their usual names.
const char* const kMacExpertNames[256] = {
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    "space", "exclamsmall", "Hungarumlautsmall", "centoldstyle", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "comma", "hyphen", "period", "fraction",
    "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle",
    "eightoldstyle", "nineoldstyle", "colon", "semicolon", ".notdef", "threequartersemdash", ".notdef", "questionsmall",
    ".notdef", ".notdef", ".notdef", ".notdef", "Ethsmall", ".notdef", ".notdef", "onequarter",
    "onehalf", "threequarters", "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds",
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", "ff", "fi",
    "fl", "ffi", "ffl", "parenleftinferior", ".notdef", "parenrightinferior", "Circumflexsmall", "hypheninferior",
    "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall", "Gsmall",
    "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall",
    "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall",
    "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall", ".notdef",
    ".notdef", "asuperior", "centsuperior", ".notdef", ".notdef", ".notdef", ".notdef", "Aacutesmall",
    "Agravesmall", "Acircumflexsmall", "Adieresissmall", "Atildesmall", "Aringsmall", "Ccedillasmall", "Eacutesmall", "Egravesmall",
    "Ecircumflexsmall", "Edieresissmall", "Iacutesmall", "Igravesmall", "Icircumflexsmall", "Idieresissmall", "Ntildesmall", "Oacutesmall",
    "Ogravesmall", "Ocircumflexsmall", "Odieresissmall", "Otildesmall", "Uacutesmall", "Ugravesmall", "Ucircumflexsmall", "Udieresissmall",
    ".notdef", "eightsuperior", "fourinferior", "threeinferior", "sixinferior", "eightinferior", "seveninferior", "Scaronsmall",
    ".notdef", "centinferior", "twoinferior", ".notdef", "Dieresissmall", ".notdef", "Caronsmall", "osuperior",
    "fiveinferior", ".notdef", "commainferior", "periodinferior", "Yacutesmall", ".notdef", "dollarinferior", ".notdef",
    ".notdef", "Thornsmall", ".notdef", "nineinferior", "zeroinferior", "Zcaronsmall", "AEsmall", "Oslashsmall",
    "questiondownsmall", "oneinferior", "Lslashsmall", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", "Cedillasmall", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", "OEsmall",
    "figuredash", "hyphensuperior", ".notdef", ".notdef", ".notdef", ".notdef", "exclamdownsmall", ".notdef",
    "Ydieresissmall", ".notdef", "onesuperior", "twosuperior", "threesuperior", "foursuperior", "fivesuperior", "sixsuperior",
    "sevensuperior", "ninesuperior", "zerosuperior", ".notdef", "esuperior", "rsuperior", "tsuperior", ".notdef",
    ".notdef", "isuperior", "ssuperior", "dsuperior", ".notdef", ".notdef", ".notdef", ".notdef",
    ".notdef", "lsuperior", "Ogoneksmall", "Brevesmall", "Macronsmall", "bsuperior", "nsuperior", "msuperior",
    "commasuperior", "periodsuperior", "Dotaccentsmall", "Ringsmall", ".notdef", ".notdef", ".notdef", ".notdef",
};

// Sixteen bits are enough for the table, whose highest value is 0xFB02 for fl. A character above
// 0xFFFF cannot be entered here and is reached only through a hexadecimal name.
struct GlyphUnicode {
    const char* name;
    uint16_t unicode;
};

// Sorted by name (byte order) for binary search.
const GlyphUnicode kGlyphUnicodes[] = {
    {"A", 0x0041}, {"AE", 0x00C6}, {"Aacute", 0x00C1}, {"Acircumflex", 0x00C2},
    {"Adieresis", 0x00C4}, {"Agrave", 0x00C0}, {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"B", 0x0042},
    {"C", 0x0043}, {"Ccedilla", 0x00C7}, {"D", 0x0044}, {"Delta", 0x2206}, {"E", 0x0045},
    {"Eacute", 0x00C9}, {"Ecircumflex", 0x00CA}, {"Edieresis", 0x00CB}, {"Egrave", 0x00C8},
    {"Eth", 0x00D0}, {"Euro", 0x20AC}, {"F", 0x0046}, {"G", 0x0047}, {"H", 0x0048}, {"I", 0x0049},
    {"Iacute", 0x00CD}, {"Icircumflex", 0x00CE}, {"Idieresis", 0x00CF}, {"Igrave", 0x00CC},
    {"J", 0x004A}, {"K", 0x004B}, {"L", 0x004C}, {"Lslash", 0x0141}, {"M", 0x004D}, {"N", 0x004E},
    {"Ntilde", 0x00D1}, {"O", 0x004F}, {"OE", 0x0152}, {"Oacute", 0x00D3}, {"Ocircumflex", 0x00D4},
    {"Odieresis", 0x00D6}, {"Ograve", 0x00D2}, {"Omega", 0x2126}, {"Oslash", 0x00D8},
    {"Otilde", 0x00D5}, {"P", 0x0050}, {"Q", 0x0051}, {"R", 0x0052}, {"S", 0x0053},
    {"Scaron", 0x0160}, {"T", 0x0054}, {"Thorn", 0x00DE}, {"U", 0x0055}, {"Uacute", 0x00DA},
    {"Ucircumflex", 0x00DB}, {"Udieresis", 0x00DC}, {"Ugrave", 0x00D9}, {"V", 0x0056},
    {"W", 0x0057}, {"X", 0x0058}, {"Y", 0x0059}, {"Yacute", 0x00DD}, {"Ydieresis", 0x0178},
    {"Z", 0x005A}, {"Zcaron", 0x017D}, {"a", 0x0061}, {"aacute", 0x00E1}, {"acircumflex", 0x00E2},
    {"acute", 0x00B4}, {"adieresis", 0x00E4}, {"ae", 0x00E6}, {"agrave", 0x00E0},
    {"ampersand", 0x0026}, {"apple", 0xF8FF}, {"approxequal", 0x2248}, {"aring", 0x00E5},
    {"asciicircum", 0x005E}, {"asciitilde", 0x007E}, {"asterisk", 0x002A}, {"at", 0x0040},
    {"atilde", 0x00E3}, {"b", 0x0062}, {"backslash", 0x005C}, {"bar", 0x007C},
    {"braceleft", 0x007B}, {"braceright", 0x007D}, {"bracketleft", 0x005B},
    {"bracketright", 0x005D}, {"breve", 0x02D8}, {"brokenbar", 0x00A6}, {"bullet", 0x2022},
    {"c", 0x0063}, {"caron", 0x02C7}, {"ccedilla", 0x00E7}, {"cedilla", 0x00B8}, {"cent", 0x00A2},
    {"circumflex", 0x02C6}, {"colon", 0x003A}, {"comma", 0x002C}, {"copyright", 0x00A9},
    {"currency", 0x00A4}, {"d", 0x0064}, {"dagger", 0x2020}, {"daggerdbl", 0x2021},
    {"degree", 0x00B0}, {"dieresis", 0x00A8}, {"divide", 0x00F7}, {"dollar", 0x0024},
    {"dotaccent", 0x02D9}, {"dotlessi", 0x0131}, {"e", 0x0065}, {"eacute", 0x00E9},
    {"ecircumflex", 0x00EA}, {"edieresis", 0x00EB}, {"egrave", 0x00E8}, {"eight", 0x0038},
    {"ellipsis", 0x2026}, {"emdash", 0x2014}, {"endash", 0x2013}, {"equal", 0x003D},
    {"eth", 0x00F0}, {"exclam", 0x0021}, {"exclamdown", 0x00A1}, {"f", 0x0066}, {"fi", 0xFB01},
    {"five", 0x0035}, {"fl", 0xFB02}, {"florin", 0x0192}, {"four", 0x0034}, {"fraction", 0x2044},
    {"g", 0x0067}, {"germandbls", 0x00DF}, {"grave", 0x0060}, {"greater", 0x003E},
    {"greaterequal", 0x2265}, {"guillemotleft", 0x00AB}, {"guillemotright", 0x00BB},
    {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"h", 0x0068}, {"hungarumlaut", 0x02DD},
    {"hyphen", 0x002D}, {"i", 0x0069}, {"iacute", 0x00ED}, {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF}, {"igrave", 0x00EC}, {"infinity", 0x221E}, {"integral", 0x222B},
    {"j", 0x006A}, {"k", 0x006B}, {"l", 0x006C}, {"less", 0x003C}, {"lessequal", 0x2264},
    {"logicalnot", 0x00AC}, {"lozenge", 0x25CA}, {"lslash", 0x0142}, {"m", 0x006D},
    {"macron", 0x00AF}, {"minus", 0x2212}, {"mu", 0x00B5}, {"multiply", 0x00D7}, {"n", 0x006E},
    {"nbspace", 0x00A0}, {"nine", 0x0039}, {"notequal", 0x2260}, {"ntilde", 0x00F1},
    {"numbersign", 0x0023}, {"o", 0x006F}, {"oacute", 0x00F3}, {"ocircumflex", 0x00F4},
    {"odieresis", 0x00F6}, {"oe", 0x0153}, {"ogonek", 0x02DB}, {"ograve", 0x00F2}, {"one", 0x0031},
    {"onehalf", 0x00BD}, {"onequarter", 0x00BC}, {"onesuperior", 0x00B9}, {"ordfeminine", 0x00AA},
    {"ordmasculine", 0x00BA}, {"oslash", 0x00F8}, {"otilde", 0x00F5}, {"p", 0x0070},
    {"paragraph", 0x00B6}, {"parenleft", 0x0028}, {"parenright", 0x0029}, {"partialdiff", 0x2202},
    {"percent", 0x0025}, {"period", 0x002E}, {"periodcentered", 0x00B7}, {"perthousand", 0x2030},
    {"pi", 0x03C0}, {"plus", 0x002B}, {"plusminus", 0x00B1}, {"product", 0x220F}, {"q", 0x0071},
    {"question", 0x003F}, {"questiondown", 0x00BF}, {"quotedbl", 0x0022}, {"quotedblbase", 0x201E},
    {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quoteleft", 0x2018},
    {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotesingle", 0x0027}, {"r", 0x0072},
    {"radical", 0x221A}, {"registered", 0x00AE}, {"ring", 0x02DA}, {"s", 0x0073},
    {"scaron", 0x0161}, {"section", 0x00A7}, {"semicolon", 0x003B}, {"seven", 0x0037},
    {"sfthyphen", 0x00AD}, {"six", 0x0036}, {"slash", 0x002F}, {"space", 0x0020},
    {"sterling", 0x00A3}, {"summation", 0x2211}, {"t", 0x0074}, {"thorn", 0x00FE},
    {"three", 0x0033}, {"threequarters", 0x00BE}, {"threesuperior", 0x00B3}, {"tilde", 0x02DC},
    {"trademark", 0x2122}, {"two", 0x0032}, {"twosuperior", 0x00B2}, {"u", 0x0075},
    {"uacute", 0x00FA}, {"ucircumflex", 0x00FB}, {"udieresis", 0x00FC}, {"ugrave", 0x00F9},
    {"underscore", 0x005F}, {"v", 0x0076}, {"w", 0x0077}, {"x", 0x0078}, {"y", 0x0079},
    {"yacute", 0x00FD}, {"ydieresis", 0x00FF}, {"yen", 0x00A5}, {"z", 0x007A}, {"zcaron", 0x017E},
    {"zero", 0x0030},
};

}  // namespace

// Each of these four functions returns a pointer to the first of 256 entries that live as long as
// the program. The length does not travel with the pointer, so callers must keep the code below
// 256; no entry is null.
const char* const* StandardEncodingNames() { return kStandardNames; }
const char* const* MacRomanEncodingNames() { return kMacRomanNames; }
const char* const* WinAnsiEncodingNames() { return kWinAnsiNames; }
const char* const* MacExpertEncodingNames() { return kMacExpertNames; }

// Gives the names a differences list has to state for a base encoding, with null for each code it
// can leave out. AppendTableDifferences lays the document's own Differences over the result, so a
// name set here is only a default. Null and .notdef are not the same: null writes nothing, while
// .notdef is written out as a name.
DifferenceTable BuiltInDifferenceTable(uint32_t base) {
    DifferenceTable table{};
    auto take = [&](const char* const* names, uint32_t first, uint32_t last) {
        // Both ends are included, so take(names, 39, 39) copies one name. The counter must be
        // wider than a byte: with last at 255 an 8-bit counter would wrap to 0 and the loop would
        // not end.
        for (uint32_t code = first; code <= last; ++code) table[code] = names[code];
    };
    switch (base) {
        case kMacRomanBase:
            // Codes 39 and 96 are the only ones below 128 where the Macintosh names differ from
            // the standard ones, so the rest of the lower half stays null.
            take(kMacRomanNames, 39, 39);
            take(kMacRomanNames, 96, 96);
            // The range is taken whole, .notdef entries included. Code 173, for instance, is
            // guilsinglright in StandardEncoding and .notdef here, and leaving it null would let
            // the other glyph stay.
            take(kMacRomanNames, 128, 255);
            break;
        case kWinAnsiBase:
            // WinAnsiEncoding has neither dotlessi nor caron, and the range from 127 below
            // overwrites codes 245 and 207, where StandardEncoding holds them. Codes 1 and 2 keep
            // both glyphs within reach. GlyphNames does not show these two entries, since it reads
            // the plain encoding table.
            table[1] = "dotlessi";
            table[2] = "caron";
            take(kWinAnsiNames, 39, 39);
            take(kWinAnsiNames, 96, 96);
            // This starts one code lower than the Macintosh range because 127 is bullet here,
            // while both kMacRomanNames and kStandardNames have .notdef there.
            take(kWinAnsiNames, 127, 255);
            break;
        case kMacExpertBase: {
            // The codes where MacExpertEncoding and ExpertEncoding disagree.
            static constexpr uint8_t kRanges[][2] = {
                {35, 35},   {60, 60},   {62, 62},   {65, 69},   {71, 79},   {82, 84},
                {95, 95},   {129, 130}, {135, 159}, {161, 170}, {172, 172}, {174, 176},
                {178, 180}, {182, 185}, {187, 197}, {200, 255},
            };
            // The bounds are inclusive, and a single code is a range with equal ends, as {35, 35}
            // for centoldstyle. Codes 60 and 62 are taken although they are .notdef here, so that
            // they are written out as such.
            for (const auto& range : kRanges) take(kMacExpertNames, range[0], range[1]);
            break;
        }
        // For any other base the table stays all null, so nothing is added to the document's
        // differences.
        default: break;
    }
    return table;
}

namespace {

// Reads upper-case hexadecimal digits and gives 0 for the whole text as soon as one character is
// not such a digit. The calls in UnicodeOfGlyphName pass four to six digits, which fill at most 24
// bits, so the value cannot overflow. Longer text would need a check of its own.
uint32_t ParseHex(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return 0;  // lower-case digits are not allowed in these names
        // Each digit moves the earlier ones up by four bits: for "20AC" the value goes 0x2, 0x20,
        // 0x20A, 0x20AC.
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

// Gives the Unicode value of a glyph name, or 0 when the name tells nothing. The table is asked
// first and the hexadecimal forms are tried only when it has no entry. Names with a suffix, such
// as "a.alt", and names that join several values, such as "uni00410042", match neither way and
// give 0.
uint32_t UnicodeOfGlyphName(std::string_view name) {
    // The search needs kGlyphUnicodes in byte order, where capitals come before small letters:
    // Zcaron stands before a. An entry added out of order could hide itself or others from the
    // search. The comparison works on the text, not on the pointers.
    auto found = std::lower_bound(std::begin(kGlyphUnicodes), std::end(kGlyphUnicodes), name,
                                  [](const GlyphUnicode& entry, std::string_view key) { return entry.name < key; });
    // lower_bound gives the first entry not below the name, which need not be equal: "Delt" stops
    // at Delta, and only this test turns it away.
    if (found != std::end(kGlyphUnicodes) && name == found->name) return found->unicode;
    uint32_t value = 0;
    // A "uni" name has exactly four digits, seven characters in all; a "u" name has four to six.
    // The longer prefix has to be tested first, because "uni20AC" also begins with u and has a
    // length the second branch accepts, where the n would make ParseHex return 0. "u1F600" takes
    // the second branch and gives 0x1F600.
    if (name.size() == 7 && name.substr(0, 3) == "uni") value = ParseHex(name.substr(3));
    else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') value = ParseHex(name.substr(1));
    // Six digits can reach 0xFFFFFF, beyond the last Unicode value 0x10FFFF, and the surrogates
    // 0xD800 to 0xDFFF are not characters. Both count as unknown, as "uniD800" does.
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    return value;
}

// The standard strings of CFF that name the ISO Adobe character set.
constexpr const char* kIsoAdobeNames[] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "exclamdown", "cent", "sterling",
    "fraction", "yen", "florin", "section", "currency", "quotesingle", "quotedblleft", "guillemotleft",
    "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered", "paragraph",
    "bullet", "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand",
    "questiondown", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE",
    "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu",
    "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn",
    "threequarters", "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright",
    "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex",
    "Odieresis", "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute",
    "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute",
    "ecircumflex", "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute",
    "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave",
    "yacute", "ydieresis", "zcaron"};

// The position in kIsoAdobeNames is the string number itself, so the order must not change: 0 is
// .notdef, 1 is space and 34 is A. A number past the end gives an empty view, which callers can
// tell from the .notdef of number 0.
std::string_view CffIsoAdobeName(uint32_t sid) {
    return sid < std::size(kIsoAdobeNames) ? std::string_view(kIsoAdobeNames[sid]) : std::string_view();
}

// Gives a name for any Unicode value: the one in the table when there is one, else a hexadecimal
// name in the forms that UnicodeOfGlyphName reads. 0 and values above 0x10FFFF give .notdef.
std::string GlyphNameOfUnicode(uint32_t unicode) {
    if (unicode == 0 || unicode > 0x10FFFF) return ".notdef";
    // The table is sorted by name, not by value, so every entry has to be looked at in turn. If
    // two names ever shared a value, the first in byte order would be returned. 0x2206 gives
    // Delta, but the Greek capital 0x0394 has no entry and becomes "uni0394".
    for (const GlyphUnicode& entry : kGlyphUnicodes) {
        if (entry.unicode == unicode) return entry.name;
    }
    static const char kHex[] = "0123456789ABCDEF";
    // Four digits hold values up to 0xFFFF; larger ones need the "u" form, since "uni" followed by
    // six digits would not be read back.
    std::string name = unicode > 0xFFFF ? "u" : "uni";
    // Starts at the highest digit and keeps leading zeros, so the length is fixed at four or six
    // digits. 0x416 becomes "uni0416", and 0x1F600 becomes "u01F600", which UnicodeOfGlyphName
    // reads as 0x1F600 again.
    for (int shift = unicode > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) name += kHex[(unicode >> shift) & 15];
    return name;
}

// Finds the MacRomanEncoding code of a Unicode value by turning each code's name into its value
// until one agrees, or returns -1. Each call can run through 224 name searches, which matters to a
// caller with many values to convert.
int32_t MacRomanCodeOfUnicode(uint32_t unicode) {
    // UnicodeOfGlyphName gives 0 for .notdef, so without this test the value 0 would match the
    // first unused code, 127.
    if (unicode == 0) return -1;
    // Going upwards makes the lower of two equal names win: space is found at 32, not at 202. The
    // codes below 32 are all .notdef and can be left out.
    for (int32_t code = 32; code < 256; ++code) {
        // Both sides are Unicode values, so 0x00C4 finds Adieresis at 128. 0x00A0 finds nothing,
        // because code 202 is named space and counts as 0x0020.
        if (UnicodeOfGlyphName(kMacRomanNames[code]) == unicode) return code;
    }
    return -1;
}

}  // namespace velpra
