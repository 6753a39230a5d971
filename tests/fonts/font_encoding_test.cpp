// Encoding entries: the built-in glyph tables, the differences lists for TZ
// and the Type 3 encoding entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/FontEncoding.h"
#include "fonts/GlyphTables.h"
#include "resources/OpenFileFixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// Checks the built-in glyph tables directly, then the PostScript text that encoding objects of a
// small generated PDF turn into. A test hands its values to OpenValues first; Encoding and
// Differences then reach a value by its position in that list and build a fresh encoding per call.
// The expected strings are exact, spaces and line breaks included, since they are PostScript
// source.
class FontEncodingTest : public OpenFileFixture {
protected:
    // Opens a file holding each value as object 10, 11, ...
    void OpenValues(const std::vector<std::string>& values) {
        PdfBuilder b = OnePage();
        // The value at index i is object 10 + i, so a value that refers to "15 0 R" means the
        // sixth one in the list.
        for (size_t i = 0; i < values.size(); ++i) b.Object(static_cast<uint32_t>(10 + i), values[i]);
        Open(b.Build());
    }
    std::unique_ptr<FontEncoding> Encoding(size_t index) {
        return CreateEncoding(doc(), MakeReference(static_cast<uint32_t>(10 + index), 0));
    }
    std::string Differences(size_t index) {
        std::string out;
        Encoding(index)->AppendDifferences(out);
        return out;
    }
};

size_t ExplicitCodes(uint32_t base) {
    size_t count = 0;
    // A ".notdef" entry is not null and counts as explicit, so the Mac total of 130 includes the
    // 15 codes checked below.
    for (const char* entry : BuiltInDifferenceTable(base)) count += entry != nullptr;
    return count;
}

}  // namespace

TEST(GlyphTablesTest, ExplicitCodesAndSpotEntries) {
    EXPECT_EQ(ExplicitCodes(kMacRomanBase), 130u);
    EXPECT_EQ(ExplicitCodes(kWinAnsiBase), 133u);
    EXPECT_EQ(ExplicitCodes(kMacExpertBase), 136u);
    EXPECT_EQ(ExplicitCodes(kOtherBase), 0u);

    DifferenceTable mac = BuiltInDifferenceTable(kMacRomanBase);
    EXPECT_STREQ(mac[39], "quotesingle");
    EXPECT_STREQ(mac[96], "grave");
    EXPECT_STREQ(mac[162], "cent");
    EXPECT_STREQ(mac[202], "space");
    EXPECT_STREQ(mac[219], "currency");
    for (int code : {173, 176, 178, 179, 182, 183, 184, 185, 186, 189, 195, 197, 198, 215, 240}) {
        EXPECT_STREQ(mac[code], ".notdef") << code;
    }
    // Null means the table has nothing to say about the code, which is different from ".notdef".
    EXPECT_EQ(mac[65], nullptr);

    DifferenceTable win = BuiltInDifferenceTable(kWinAnsiBase);
    EXPECT_STREQ(win[1], "dotlessi");
    EXPECT_STREQ(win[2], "caron");
    EXPECT_STREQ(win[128], "Euro");
    for (int code : {127, 129, 141, 143, 144, 149, 157}) EXPECT_STREQ(win[code], "bullet") << code;
    EXPECT_STREQ(win[142], "Zcaron");
    EXPECT_STREQ(win[158], "zcaron");
    EXPECT_STREQ(win[160], "space");
    EXPECT_STREQ(win[173], "hyphen");
    EXPECT_EQ(win[3], nullptr);

    DifferenceTable expert = BuiltInDifferenceTable(kMacExpertBase);
    EXPECT_EQ(expert[36], nullptr);
    EXPECT_STREQ(expert[35], MacExpertEncodingNames()[35]);
    EXPECT_STREQ(StandardEncodingNames()[39], "quoteright");
}

TEST(GlyphTablesTest, UnicodeOfGlyphNames) {
    EXPECT_EQ(UnicodeOfGlyphName("A"), 0x41u);
    EXPECT_EQ(UnicodeOfGlyphName("quoteright"), 0x2019u);
    EXPECT_EQ(UnicodeOfGlyphName("Euro"), 0x20ACu);
    EXPECT_EQ(UnicodeOfGlyphName("uni20AC"), 0x20ACu);
    EXPECT_EQ(UnicodeOfGlyphName("u1F600"), 0x1F600u);
    // D800 is a surrogate, not a character, so the well-formed name still gives 0.
    EXPECT_EQ(UnicodeOfGlyphName("uniD800"), 0u);
    // The hexadecimal digits must be upper case: the same value as uni20AC is refused here.
    EXPECT_EQ(UnicodeOfGlyphName("uni20ac"), 0u);
    EXPECT_EQ(UnicodeOfGlyphName("nosuchglyph"), 0u);
    EXPECT_EQ(MacRomanCodeOfUnicode(0xE9), 142);
    EXPECT_EQ(MacRomanCodeOfUnicode(0x20AC), -1);
}

TEST_F(FontEncodingTest, TableDifferences) {
    OpenValues({
        "/MacRomanEncoding",
        "<< /BaseEncoding /MacRomanEncoding /Differences [128 /Euro] >>",
        "<< /BaseEncoding /WinAnsiEncoding /Differences [] >>",
        "<< /BaseEncoding /MacRomanEncoding /Differences [300 /a 254 /a /b /c] >>",
        "<< /BaseEncoding /MacRomanEncoding /Differences 15 0 R >>",
        "[65 /A]",
    });
    std::string mac = Differences(0);
    // The 71 characters run through the first name of the second line, which pins where the line
    // breaks.
    EXPECT_EQ(mac.substr(0, 71), " 39 /quotesingle 96 /grave 128 /Adieresis/Aring/Ccedilla/Eacute\n/Ntilde");
    EXPECT_EQ(mac.back(), '\n');
    EXPECT_EQ(mac.find("/caron\n"), mac.size() - 7);
    // The Mac table is written out above, yet a base encoding given by name alone does not count
    // as having differences; MacExpertEncoding, tested below, does.
    EXPECT_FALSE(Encoding(0)->HasDifferences());

    std::string euro = Differences(1);
    // The document's name replaces Adieresis at 128 inside the table's run, and the run goes on at
    // 129 without a new number.
    EXPECT_NE(euro.find(" 128 /Euro/Aring/Ccedilla"), std::string::npos);
    EXPECT_TRUE(Encoding(1)->HasDifferences());

    EXPECT_EQ(Differences(2).substr(0, 18), " 1 /dotlessi/caron");

    std::string clipped = Differences(3);
    EXPECT_NE(clipped.find("/a/b\n"), std::string::npos);
    EXPECT_EQ(clipped.substr(clipped.size() - 5), "/a/b\n");
    // Codes 254 and 255 take /a and /b in place of ogonek and caron; the name at 300 and /c, which
    // would be 256, are dropped. The text is 13 - 4 = 9 characters shorter.
    EXPECT_EQ(clipped.size(), mac.size() - std::string("/ogonek/caron").size() + std::string("/a/b").size());

    // Differences given by reference.
    EXPECT_NE(Differences(4).find(" 65 /A"), std::string::npos);
}

TEST_F(FontEncodingTest, PlainDifferencesAndBases) {
    OpenValues({
        "<< /Differences [39 /quotesingle /parenleft 96 /grave] >>",
        "<< /Differences [1 /a /b /c /d /e /f /g /h /i /j (x) 2.5] >>",
        "<< /BaseEncoding /StandardEncoding >>",
        "/MacExpertEncoding",
        "<< /Differences [65 /a#28b /sp#20ace] >>",
        "/WinAnsiEncoding",
        "<< /Differences 5 >>",
    });
    EXPECT_EQ(Differences(0), " 39 /quotesingle/parenleft 96 /grave\n");
    // The string and the real number after /j add nothing, and /j keeps code 10 across the line
    // break without a new number.
    EXPECT_EQ(Differences(1), " 1 /a/b/c/d/e/f/g/h/i\n/j\n");
    EXPECT_EQ(Encoding(2)->BaseEncoding(), kOtherBase);
    EXPECT_FALSE(Encoding(2)->HasDifferences());
    EXPECT_EQ(Differences(2), "");
    EXPECT_TRUE(Encoding(3)->HasDifferences());
    EXPECT_EQ(Differences(3).substr(0, 5), " 35 /");
    // Names stay one token whatever bytes they hold.
    EXPECT_EQ(Differences(4), " 65 (a\\(b) cvn/sp$ace\n");
    EXPECT_EQ(Encoding(5)->BaseEncoding(), kWinAnsiBase);
    // A Differences value that is not an array still yields the closing newline, unlike a missing
    // one, which yields nothing.
    EXPECT_EQ(Differences(6), "\n");
}

TEST_F(FontEncodingTest, Type3EncodingEntries) {
    OpenValues({
        "<< /Differences [0 /a /b 10 /c] >>",
        "<< /Differences [5 /a 2 /b] >>",
        "<< /Differences [] >>",
        "/WinAnsiEncoding",
        "<< /Differences [255 /a /b /c 400 /d] >>",
    });
    auto entries = [this](size_t index) {
        std::string out;
        Encoding(index)->AppendType3Encoding(out);
        return out;
    };
    // Names and skipped codes must add up to 256: 2 names, 8 skipped, 1 name, 245 skipped.
    EXPECT_EQ(entries(0), "/a/b\n8 nND\n/c\n245 nND\n");
    // The step back to 2 is ignored because codes 0 to 5 are already written, so /b lands on 6: 5
    // + 2 + 249 = 256.
    EXPECT_EQ(entries(1), "\n5 nND\n/a/b\n249 nND\n");
    EXPECT_EQ(entries(2), "\n256 nND\n");
    EXPECT_EQ(entries(3), "");
    // Never more than 256 entries.
    EXPECT_EQ(entries(4), "\n255 nND\n/a");
}

TEST_F(FontEncodingTest, GlyphNamesApplyTheDifferences) {
    OpenValues({"<< /BaseEncoding /WinAnsiEncoding /Differences [65 /Alpha /Beta] >>", "<< >>"});
    auto names = Encoding(0)->GlyphNames();
    EXPECT_EQ(names[65], "Alpha");
    EXPECT_EQ(names[66], "Beta");
    // Euro comes from the WinAnsi table, as the differences touch just 65 and 66.
    EXPECT_EQ(names[128], "Euro");
    EXPECT_EQ(Encoding(1)->GlyphNames()[39], "quoteright");
}
