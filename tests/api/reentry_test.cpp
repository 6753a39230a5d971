// Calls into the library from inside its own output: each is refused with
// -1 (or does nothing) and changes nothing, so the conversion that is
// running comes out exactly as it would without them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.h"
#include "velpra.hpp"

using namespace velpra;
using namespace velpra::test;

namespace {

// Each test converts the same two pages twice, once plainly through the harness and once with an
// output function that calls back into the library for each piece it receives, then compares the
// two outputs. ReenteringHost does this for the C interface and keeps its findings in static
// members, because its callback gets only bytes and a length and so has no way to reach an object.
// The second test does the same for a Converter, with a lambda that captures its locals. Refusal
// codes are gathered while the conversion runs and checked once it is over.
std::string TwoPages() {
    return SimpleDocument({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
}

// A host whose output tries every call of the C interface before it
// keeps the bytes.
struct ReenteringHost {
    static inline std::string text;
    static inline std::string path;
    static inline std::vector<int32_t> refusals;
    static inline uint32_t pagesSeen = 0;
    static int32_t Write(const uint8_t* bytes, uint32_t length) {
        // These two calls return nothing, so only the finished output shows that they were
        // ignored: had either ended the file or the session, the text would differ from the plain
        // run.
        VELJOB_End();
        VELPRA_OneFileEnd();
        refusals.push_back(VELPRA_OneFileBegin(path.c_str(), Write, nullptr));
        refusals.push_back(VELJOB_Begin(CodecDirectory().c_str()));
        refusals.push_back(VELPRA_OutputGlobalResources());
        refusals.push_back(VELPRA_OutputOnePage(1));
        pagesSeen = VELPRA_GetTotalPages();
        text.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    }
};

}  // namespace

TEST(Reentry, CallsFromTheCallbackAreRefusedAndChangeNothing) {
    const Conversion plain = Convert(TwoPages(), {1, 2, 1});
    ASSERT_EQ(plain.openResult, 0);

    ReenteringHost::path = WriteTempFile(TwoPages());
    ReenteringHost::text.clear();
    ReenteringHost::refusals.clear();
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    ASSERT_EQ(VELPRA_OneFileBegin(ReenteringHost::path.c_str(), ReenteringHost::Write, nullptr), 0);
    // Opening already produces output, so the callback has run by now. The page count is the one
    // inner call that is answered, even before the open has returned.
    EXPECT_EQ(ReenteringHost::pagesSeen, 2u);
    EXPECT_EQ(VELPRA_OutputGlobalResources(), 0);
    for (uint32_t n : {1u, 2u, 1u}) EXPECT_EQ(VELPRA_OutputOnePage(n), 0) << n;
    VELPRA_OneFileEnd();
    // Read before the session ends: without a session this call gives 0 in any case and would not
    // show that the refusals went unrecorded.
    EXPECT_EQ(VELJOB_GetErrInfo(nullptr, nullptr, nullptr, nullptr), 0);
    VELJOB_End();

    EXPECT_EQ(ReenteringHost::text, plain.output);
    // An empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(ReenteringHost::refusals.empty());
    for (int32_t result : ReenteringHost::refusals) EXPECT_EQ(result, -1);
    std::remove(ReenteringHost::path.c_str());
}

TEST(Reentry, ConverterMethodsFromItsOutputAreRefused) {
    const std::string path = WriteTempFile(TwoPages());
    const Conversion plain = Convert(TwoPages());
    Converter converter({CodecDirectory()});
    ASSERT_EQ(converter.Status(), 0);
    std::string text;
    std::vector<int32_t> refusals;
    auto output = [&](const uint8_t* bytes, uint32_t length) {
        // Had this been accepted, later bytes would go to the inner lambda and be missing from
        // text.
        refusals.push_back(converter.Open(path, [](const uint8_t*, uint32_t) { return 0; }));
        refusals.push_back(converter.WriteGlobalResources());
        refusals.push_back(converter.WritePage(2));
        converter.Close();
        EXPECT_TRUE(converter.IsOpen());
        text.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    };
    ASSERT_EQ(converter.Open(path, output), 0);
    EXPECT_EQ(converter.WriteGlobalResources(), 0);
    for (uint32_t n = 1; n <= converter.PageCount(); ++n) EXPECT_EQ(converter.WritePage(n), 0);
    converter.Close();
    EXPECT_FALSE(converter.IsOpen());
    EXPECT_EQ(text, plain.output);
    ASSERT_FALSE(refusals.empty());
    for (int32_t result : refusals) EXPECT_EQ(result, -1);
    std::remove(path.c_str());
}
