// Resource scopes: lookups by name, inline spaces and states, the order of
// definitions and the failures of unknown names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ErrorCode.h"
#include "color/ColorSpaceResource.h"
#include "graphics/ExtGStateResource.h"
#include "pdf/NameTable.h"
#include "resources/OpenFileFixture.h"
#include "resources/ResourceScope.h"

using namespace velpra;
using namespace velpra::test;

namespace {

// The tests open a file built by WithResources and then call ScopeOf(5), since object 5 holds the
// dictionary under test. Both the scope and the name ids belong to the document that is open, so
// Open has to come first.
class ResourceScopeTest : public OpenFileFixture {
protected:
    // The scope of the Resources dictionary object 5 (resolved, then
    // released at once: the scope keeps what it needs).
    std::unique_ptr<ResourceScope> ScopeOf(uint32_t number) {
        OwnedObject resources = ResolveObject(doc(), {number, 0});
        return std::make_unique<ResourceScope>(doc(), resources.Get());
    }
    NameId Name(const std::string& text) { return LookupOrAddName(doc(), text); }
    // Around the dictionary under test stand fixed objects it can refer to: 12 is an ICC space
    // over stream 13 with three components, 60 is a graphics state with overprint on, and 71 is
    // the bare integer 42, which is no font, form or pattern.
    static PdfBuilder WithResources(const std::string& resources) {
        PdfBuilder b = OnePage();
        b.Object(5, resources);
        b.Object(12, "[/ICCBased 13 0 R]");
        b.Stream(13, "<< /N 3 >>", "");
        b.Object(14, "<< /ColorSpace 12 0 R >>");
        b.Object(60, "<< /LW 2 /op true >>");
        b.Object(71, "42");
        return b;
    }
};

}  // namespace

TEST_F(ResourceScopeTest, ColourSpacesByReferenceAndInline) {
    Open(WithResources("<< /ColorSpace << /R 12 0 R /I [/ICCBased 13 0 R] /J [/ICCBased 13 0 R] >> >>").Build());
    auto scope = ScopeOf(5);
    std::string r, i, j, none;
    ColorSpaceFamily family{};
    uint32_t count = 0;
    ASSERT_TRUE(scope->FindColorSpace(Name("R"), r, &family, &count));
    EXPECT_EQ(r, "/N12 /ColorSpace findRes ");
    EXPECT_EQ(family, ColorSpaceFamily::ICCBased);
    // The count comes from /N 3 in the profile stream, object 13.
    EXPECT_EQ(count, 3u);
    ASSERT_TRUE(scope->FindColorSpace(Name("I"), i, nullptr, nullptr));
    ASSERT_TRUE(scope->FindColorSpace(Name("J"), j, nullptr, nullptr));
    // Equal content does not make inline spaces share a name; each entry gets its own.
    EXPECT_NE(i, j);
    EXPECT_FALSE(scope->FindColorSpace(Name("Nope"), none, nullptr, nullptr));
    EXPECT_EQ(none, "");
    EXPECT_TRUE(IsReference(scope->ReferenceOf(ResourceKind::ColorSpace, Name("R"))));

    ASSERT_EQ(scope->DefineResources(), 0);
    std::string out = TakeOutput();
    // An operand starts with the resource name, so cutting at the first space turns "/N12
    // /ColorSpace findRes " into "/N12", the text that its definition must begin with.
    for (const std::string& operand : {i, j, r}) {
        std::string name = operand.substr(0, operand.find(' '));
        EXPECT_NE(out.find(name + " DefaultRGB  /ColorSpace defineRes pop\n"), std::string::npos) << name;
    }
    // Inline spaces are written every time; the referenced one once.
    ASSERT_EQ(scope->DefineResources(), 0);
    // The checks below need the first batch to be gone from the output; a leftover /N12 would make
    // them fail.
    out = TakeOutput();
    EXPECT_EQ(out.find("/N12 "), std::string::npos);
    EXPECT_NE(out.find(i.substr(0, i.find(' ')) + " DefaultRGB"), std::string::npos);
}

TEST_F(ResourceScopeTest, ExtGStatesByReferenceAndInline) {
    Open(WithResources("<< /ExtGState << /G 60 0 R /H << /LW 5 >> >> >>").Build());
    auto scope = ScopeOf(5);
    std::string g, h;
    ASSERT_TRUE(scope->FindExtGState(Name("G"), g));
    EXPECT_EQ(g, "/N60 /ExtGState findRes ");
    ASSERT_NE(scope->GetExtGState(Name("G")), nullptr);
    // The value true comes from /op true in object 60.
    EXPECT_TRUE(scope->GetExtGState(Name("G"))->FillOverprint());
    ASSERT_TRUE(scope->FindExtGState(Name("H"), h));
    ASSERT_NE(scope->GetExtGState(Name("H")), nullptr);
    EXPECT_EQ(scope->GetExtGState(Name("X")), nullptr);
    // The referenced state is document-level: only the inline one is
    // written with the scope.
    ASSERT_EQ(scope->DefineResources(), 0);
    // The whole text is compared, so a definition of /N60 would fail here. H sets nothing but a
    // line width, yet both overprint keys are written, as false.
    EXPECT_EQ(TakeOutput(), h.substr(0, h.find(' ')) + " <<\n/OP false\n/op false\n/LW 5\n>> /ExtGState defineRes pop\n");
}

TEST_F(ResourceScopeTest, UnknownAndUnbuildableNamesFailToPaint) {
    Open(WithResources("<< /XObject << /Fm 71 0 R >> /Font << /F 71 0 R >> /Pattern << /P 71 0 R >> >>").Build());
    EXPECT_EQ(ErrorCode(), 0);  // the page has no resources
    auto scope = ScopeOf(5);
    // The code is the font's, although /XObject stands before /Font in the dictionary text.
    EXPECT_EQ(ErrorCode(), kErrFont);  // first failure of the registrations
    // Fm is listed but unusable and Other is not listed at all; both give the same code, so a
    // caller can't tell them apart by it.
    EXPECT_EQ(scope->PaintNamedXObject(Name("Fm"), kContextPage), kErrUnregistered);
    EXPECT_EQ(scope->PaintNamedXObject(Name("Other"), kContextPage), kErrUnregistered);
    EXPECT_EQ(scope->PaintNamedShading(Name("Sh"), kContextPage), kErrUnregistered);
    std::string text;
    // True means that the name is listed, not that it can be used: the operand stays empty for an
    // entry that could not be built. A caller has to look at the text as well.
    EXPECT_TRUE(scope->FindFont(Name("F"), text));
    EXPECT_EQ(text, "");
    bool coloured = true;
    EXPECT_TRUE(scope->HasPattern(Name("P")));
    EXPECT_TRUE(scope->FindPattern(Name("P"), text, &coloured));
    EXPECT_EQ(text, "");
    // The unusable pattern makes this step fail, while DefineResources below still succeeds.
    EXPECT_EQ(scope->InstantiatePatterns(), kErrUnregistered);
    EXPECT_FALSE(scope->HasLargeXObject());
    EXPECT_EQ(scope->DefineResources(), 0);
}

TEST_F(ResourceScopeTest, NotADictionaryGivesAnEmptyScope) {
    // An array stands where the dictionary should be; the scope must still be constructed, with no
    // entries.
    Open(WithResources("[1 2 3]").Build());
    auto scope = ScopeOf(5);
    std::string text;
    // Here the result is false, unlike the listed but unusable font of the previous test.
    EXPECT_FALSE(scope->FindFont(nm::F, text));
    EXPECT_EQ(scope->DefineResources(), 0);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ResourceScopeTest, DefinitionsFollowTheBucketsAndChains) {
    // Forty inline states: their definitions come out bucket by bucket
    // ((NameId >> 4) mod 17), the most recently added name first in a bucket.
    std::string dict = "<< /ExtGState <<";
    // Each line width equals the state's index, which lets the output be matched to names. With 40
    // names in 17 buckets, at least one bucket holds three or more, so the order inside a chain is
    // tested too.
    for (int k = 0; k < 40; ++k) dict += " /S" + std::to_string(k) + " << /LW " + std::to_string(k) + " >>";
    dict += " >> >>";
    Open(WithResources(dict).Build());
    auto scope = ScopeOf(5);
    struct Entry {
        NameId id;
        int order;
    };
    std::vector<Entry> expected;
    for (int k = 0; k < 40; ++k) expected.push_back({Name("S" + std::to_string(k)), k});
    std::stable_sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) {
        // The shift drops the low four bits, so neighbouring ids share a bucket: 288 to 303 all
        // give 18, and 18 mod 17 is bucket 1.
        size_t ba = (a.id >> 4) % 17, bb = (b.id >> 4) % 17;
        return ba != bb ? ba < bb : a.order > b.order;
    });
    ASSERT_EQ(scope->DefineResources(), 0);
    std::string out = TakeOutput();
    size_t at = 0;
    for (const Entry& e : expected) {
        std::string line = "/LW " + std::to_string(e.order) + "\n";
        // Searching from the previous match is what checks the order, since a line that came out
        // too early is no longer found. The newline in the pattern keeps "/LW 1" from matching
        // "/LW 10".
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "S" << e.order << " out of order";
        at = found;
    }
}
