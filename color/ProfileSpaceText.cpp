// Profile spaces as PostScript. Sampled curves become lookups with linear
// interpolation inside the decode procedures; the tables are hexadecimal
// strings in lines a printer reads comfortably.
#include "color/ProfileSpaceText.h"

#include <cmath>

#include "color/CieColorSpaces.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

const float kD50[3] = {0.9642f, 1.0f, 0.8249f};

// A value in [0, 1] with four decimals at most: "0", "1", ".25", ".0031".
void AppendUnit(std::string& out, float value) {
    long q = std::lround(static_cast<double>(value) * 10000);
    if (q <= 0) {
        out += '0';
        return;
    }
    if (q >= 10000) {
        out += '1';
        return;
    }
    char digits[5] = {};
    for (int i = 3; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    int end = 4;
    while (end > 1 && digits[end - 1] == '0') --end;
    out += '.';
    out.append(digits, static_cast<size_t>(end));
}

// The procedure of one curve, for an input already within [0 1].
void AppendCurve(std::string& out, const ProfileCurve& curve) {
    if (curve.gamma > 0) {
        out += '{';
        AppendReal(out, curve.gamma);
        out += " exp}bind";
        return;
    }
    if (curve.segmented) {
        // params: g a b c d e f, each followed by its text.
        static const struct {
            int param;
            const char* after;
        } kPieces[] = {{4, " ge {"}, {1, " mul "}, {2, " add dup 0 lt {pop 0} if "}, {0, " exp "},
                       {5, " add} {"}, {3, " mul "}, {6, " add} ifelse}bind"}};
        out += "{dup ";
        for (const auto& piece : kPieces) {
            AppendReal(out, curve.params[piece.param]);
            out += piece.after;
        }
        return;
    }
    if (curve.samples.size() < 2) {
        out += "{}";
        return;
    }
    const size_t last = curve.samples.size() - 1;
    // x*last splits into the index i (at most last-1) and the fraction f;
    // the result is s[i] + f*(s[i+1] - s[i]).
    out += '{';
    AppendInt(out, static_cast<int64_t>(last));
    out += " mul dup cvi dup ";
    AppendInt(out, static_cast<int64_t>(last) - 1);
    out += " gt {pop ";
    AppendInt(out, static_cast<int64_t>(last) - 1);
    out += "} if dup 3 1 roll sub exch\n{";
    for (size_t i = 0; i <= last; ++i) {
        if (i > 0) out += (i % 16 == 0) ? '\n' : ' ';
        AppendUnit(out, curve.samples[i]);
    }
    out += "}\nexch 2 getinterval aload pop 1 index sub 3 -1 roll mul add}bind";
}

void AppendD50(std::string& out) {
    out += "/RangeLMN [0 0.9642 0 1 0 0.8249]\n/WhitePoint [0.9642 1 0.8249]\n";
}

void AppendHexString(std::string& out, const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    out += '<';
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && i % 48 == 0) out += '\n';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    out += ">\n";
}

void AppendGrid(std::string& out, const ProfileDescription& profile) {
    const bool four = profile.inputs == 4;
    const size_t n = profile.gridPoints;
    out += four ? "[/CIEBasedDEFG <<\n/RangeDEFG [0 1 0 1 0 1 0 1]\n/RangeHIJK [0 1 0 1 0 1 0 1]\n/Table ["
                : "[/CIEBasedDEF <<\n/RangeDEF [0 1 0 1 0 1]\n/RangeHIJ [0 1 0 1 0 1]\n/Table [";
    for (int i = 0; i < (four ? 4 : 3); ++i) {
        AppendInt(out, static_cast<int64_t>(n));
        out += ' ';
    }
    out += "[\n";
    // One string per (h) or per (h, i): the remaining inputs' points.
    const size_t stringBytes = 3 * n * n;
    const size_t strings = profile.lab.size() / stringBytes;
    for (size_t s = 0; s < strings; ++s) {
        if (four && s % n == 0) out += "[\n";
        AppendHexString(out, profile.lab.data() + s * stringBytes, stringBytes);
        if (four && s % n == n - 1) out += "]\n";
    }
    out += "]]\n/RangeABC [0 100 -128 127 -128 127]\n";
    AppendLabToXyz(out, kD50);
    out += ">>]";
}

}  // namespace

void AppendProfileSpace(std::string& out, const ProfileDescription& profile) {
    switch (profile.form) {
        case ProfileForm::Gray:
            out += "[/CIEBasedA <<\n/DecodeA ";
            AppendCurve(out, profile.curves[0]);
            out += "\n/MatrixA [0.9642 1 0.8249]\n";
            AppendD50(out);
            out += ">>]";
            return;
        case ProfileForm::RgbMatrix:
            out += "[/CIEBasedABC <<\n/DecodeABC [";
            for (int i = 0; i < 3; ++i) {
                AppendCurve(out, profile.curves[i]);
                out += i < 2 ? "\n" : "]\n";
            }
            out += "/MatrixABC [";
            for (int i = 0; i < 9; ++i) {
                if (i > 0) out += ' ';
                AppendReal(out, profile.colorants[i]);
            }
            out += "]\n";
            AppendD50(out);
            out += ">>]";
            return;
        case ProfileForm::Srgb:
            // The device space itself, never the page's DefaultRGB.
            out += "[/DeviceRGB]";
            return;
        case ProfileForm::Grid:
            AppendGrid(out, profile);
            return;
    }
}

}  // namespace velpra
