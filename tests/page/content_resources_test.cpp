// Content operators that name resources: colour spaces, ExtGStates, the
// default colour spaces, XObjects and shadings.
#include <gtest/gtest.h>

#include <string>

#include "page/content_page_fixture.h"

using namespace velpra;
using namespace velpra::test;

namespace {

const char* kResources =
    "<< /ExtGState << /GS1 10 0 R /GS2 << /op false /OP true >> >>"
    " /ColorSpace << /DefaultRGB 11 0 R /CS1 11 0 R /Bad 13 0 R >> >>";

void ResourceObjects(PdfBuilder& b) {
    b.Object(10, "<< /Type /ExtGState /op true /LW 2 >>");
    b.Object(11, "[/ICCBased 12 0 R]");
    b.Stream(12, "<< /N 3 /Alternate /DeviceRGB >>", "profile");
    b.Object(13, "[/NoSuchFamily]");
}

TEST(ContentResources, NamedResourcesAndDefaultSpaces) {
    ContentRun run = RunContent(
        "/GS1 gs /GS2 gs /GS9 gs /CS1 cs 0.1 0.2 0.3 sc /DeviceGray CS 0.5 SC "
        "0.4 0.5 0.6 /CS1 SCN 0.7 SC /Bad cs 1 sc /Nope CS 2 SC",
        kResources, ResourceObjects);
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content,
              "/DefaultRGB /N11 /ColorSpace findRes  dd\n"
              "/N10 /ExtGState findRes  gs\ntrue setoverprint\n"
              "/NI1 /ExtGState findRes  gs\nfalse setoverprint\n"  // given directly; only the fill flag counts
              // /GS9 is not in the scope: no gs line at all
              "/N11 /ColorSpace findRes  cs\n0.1 0.2 0.3 sc\n"
              "DefaultGray CS\n0.5 SC\n"
              "0.4 0.5 0.6 /N11 /ColorSpace findRes SCN\n"         // a space named in SCN sets the count
              "0.7 SC\n"                                            // ... for the operator only
              "DefaultGray cs\n1 sc\n"                             // a space that could not be made
              "DefaultGray CS\n2 SC\n");
    EXPECT_EQ(run.conversion.errorCode, VELPRA_E_COLORSPACE);  // recorded when the page's resources registered
}

TEST(ContentResources, UnknownXObjectsAndShadingsFail) {
    for (const char* content : {"/Im1 Do", "/Sh1 sh", "5 sh"}) {
        ContentRun run = RunContent(std::string("1 2 m ") + content + " 3 4 l", "<< /ProcSet [/PDF] >>");
        EXPECT_EQ(run.pageResult, VELPRA_E_UNREGISTERED_RESOURCE) << content;
        EXPECT_EQ(run.conversion.errorCode, VELPRA_E_UNREGISTERED_RESOURCE) << content;
        EXPECT_EQ(run.content, "1 2 m\n") << content;
    }
}

TEST(ContentResources, PrologRunsTheResourceOperators) {
    ContentRun run = RunContent("/GS1 gs /GS2 gs /CS1 cs 0.1 0.2 0.3 sc 0 0 10 10 re f /DeviceRGB cs 1 0 0 sc 5 5 m 9 9 l S",
                                kResources, ResourceObjects);
    ASSERT_EQ(run.pageResult, 0);
    ExpectPrologAccepts(run);
}

}  // namespace
