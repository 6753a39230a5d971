#pragma once
// Small Type 1 font programs for tests: a clear text, an eexec-encrypted
// part with a private dictionary and two charstrings (.notdef and a flat bar
// for "A", 900 by 100 units), and the usual trailer of zeros.
#include <cstdint>
#include <string>

namespace velpra::test {

struct Type1Parts {
    std::string clear;      // ends with "currentfile eexec\n"
    std::string encrypted;  // binary
    std::string trailer;    // 512 zeros and cleartomark
    std::string Whole() const { return clear + encrypted + trailer; }
};

struct Type1Options {
    std::string fontName = "VelTiny";
    // Text put into the clear text before the font dictionary is begun.
    std::string clearPrefix;
    // The Notice string's bytes as they stand in the clear text.
    std::string notice = "(Test font)";
    // Replaces the private part's plain text (before encryption) when set.
    std::string privatePlainText;
    // Raw bytes appended to the encrypted part after it has been encrypted.
    std::string afterEncrypted;
};

inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Type 1 encryption: eexec uses key 55665, charstrings 4330.
inline std::string Type1Encrypt(const std::string& plain, uint16_t key) {
    std::string out;
    uint16_t r = key;
    for (unsigned char p : plain) {
        auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        out += static_cast<char>(c);
    }
    return out;
}

// A charstring number.
inline std::string CharstringNumber(int v) {
    std::string out;
    if (v >= -107 && v <= 107) {
        out += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        out += static_cast<char>(247 + (v - 108) / 256);
        out += static_cast<char>((v - 108) % 256);
    } else {
        int w = -v - 108;
        out += static_cast<char>(251 + w / 256);
        out += static_cast<char>(w % 256);
    }
    return out;
}

inline std::string EncryptedCharstring(const std::string& plain) {
    return Type1Encrypt(std::string(4, '\0') + plain, 4330);
}

inline Type1Parts MakeType1Font(const Type1Options& options = {}) {
    auto num = CharstringNumber;
    const char hsbw = 13, rmoveto = 21, rlineto = 5, closepath = 9, endchar = 14;
    std::string notdef = num(0) + num(500) + hsbw + endchar;
    std::string bar = num(0) + num(1000) + hsbw + num(50) + num(0) + rmoveto + num(900) + num(0) + rlineto +
                      num(0) + num(100) + rlineto + num(-900) + num(0) + rlineto + closepath + endchar;
    std::string encNotdef = EncryptedCharstring(notdef);
    std::string encBar = EncryptedCharstring(bar);
    std::string plain = options.privatePlainText;
    if (plain.empty()) {
        plain =
            "dup /Private 8 dict dup begin\n"
            "/RD{string currentfile exch readstring pop}executeonly def\n"
            "/ND{noaccess def}executeonly def\n"
            "/NP{noaccess put}executeonly def\n"
            "/MinFeature{16 16}def\n/password 5839 def\n/BlueValues [] def\n"
            "2 index /CharStrings 2 dict dup begin\n"
            "/.notdef " + std::to_string(encNotdef.size()) + " RD " + encNotdef + " ND\n"
            "/A " + std::to_string(encBar.size()) + " RD " + encBar + " ND\n"
            "end\nend\nreadonly put\nnoaccess put\n"
            "dup/FontName get exch definefont pop\nmark currentfile closefile\n";
    }
    Type1Parts parts;
    parts.clear = "%!PS-AdobeFont-1.0: " + options.fontName + " 001.000\n%%Title: " + options.fontName + "\n" +
                  options.clearPrefix +
                  "11 dict begin\n/FontInfo 3 dict dup begin\n/version (001.000) readonly def\n"
                  "/Notice " + options.notice + " readonly def\n/ItalicAngle 0 def\nend readonly def\n"
                  "/FontName /" + options.fontName + " def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
                  "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                  "/FontBBox {0 0 1000 100} readonly def\ncurrentdict end\ncurrentfile eexec\n";
    parts.encrypted = Type1Encrypt(std::string(4, '\0') + plain, 55665) + options.afterEncrypted;
    for (int i = 0; i < 8; ++i) parts.trailer += std::string(64, '0') + "\n";
    parts.trailer += "cleartomark\n";
    return parts;
}

}  // namespace velpra::test
