// The C++ interface against the C interface it shares its steps with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

std::string SamplePath() { return std::string(VELPRA_SOURCE_DIR) + "tests/data/sample.pdf"; }

// A file that cannot be opened gives an empty string, the same as an empty file, so callers must
// check for that themselves.
std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Every page in order through a Converter.
std::string ConvertWhole(Converter& converter, const std::string& path) {
    std::string out;
    // Returning 0 lets the conversion go on. The lambda holds out by reference, so out has to
    // outlive the calls that write.
    auto collect = [&out](const uint8_t* bytes, uint32_t length) {
        out.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    };
    // A failed Open returns early with whatever was collected, which may be nothing.
    if (converter.Open(path, collect) != 0) return out;
    EXPECT_EQ(converter.WriteGlobalResources(), 0);
    // Pages are numbered from 1, so the last one is PageCount() itself.
    for (uint32_t n = 1; n <= converter.PageCount(); ++n) EXPECT_EQ(converter.WritePage(n), 0);
    converter.Close();
    return out;
}

TEST(Converter, WritesWhatTheCInterfaceWrites) {
    Converter converter({CodecDirectory()});
    ASSERT_EQ(converter.Status(), 0);
    const std::string viaConverter = ConvertWhole(converter, SamplePath());
    const Conversion viaC = Convert(ReadFile(SamplePath()));
    ASSERT_EQ(viaC.openResult, 0);
    // Without this check, two empty outputs would pass as equal.
    EXPECT_FALSE(viaConverter.empty());
    EXPECT_EQ(viaConverter, viaC.output);
    EXPECT_EQ(converter.FirstError().code, 0);
    // A second document through the same converter comes out the same.
    EXPECT_EQ(ConvertWhole(converter, SamplePath()), viaConverter);
}

TEST(Converter, FailuresAreReturnedAndTheFirstIsKept) {
    Converter missing({"/nonexistent/"});
    EXPECT_EQ(missing.Status(), VELPRA_E_LOAD_CODEC_MODULE);
    // The failure from construction comes back from Open too, although the path itself is good.
    EXPECT_EQ(missing.Open(SamplePath(), [](const uint8_t*, uint32_t) { return 0; }), VELPRA_E_LOAD_CODEC_MODULE);
    EXPECT_EQ(missing.FirstError().code, VELPRA_E_LOAD_CODEC_MODULE);
    EXPECT_EQ(missing.FirstError().message, "Fail load DLL.");

    Converter converter({CodecDirectory()});
    const std::string notPdf = WriteTempFile("not a PDF at all");
    EXPECT_EQ(converter.Open(notPdf, [](const uint8_t*, uint32_t) { return 0; }), VELPRA_E_ILLEGAL_PDF);
    EXPECT_FALSE(converter.IsOpen());
    EXPECT_EQ(converter.PageCount(), 0u);
    // With no document open, writing a page does nothing that counts as an error: it returns 0.
    EXPECT_EQ(converter.WritePage(1), 0);
    EXPECT_EQ(converter.Open(SamplePath(), [](const uint8_t*, uint32_t) { return 0; },
                             {std::string(1025, 'x')}),
              VELPRA_E_PASSWORD);
    // The password failure came second, so the code from the first failed Open still stands.
    EXPECT_EQ(converter.FirstError().code, VELPRA_E_ILLEGAL_PDF);
    // EXPECT checks carry on after a failure, so the temporary file is removed even then.
    std::remove(notPdf.c_str());
}

TEST(Converter, OutputFailureStopsTheCallWithItsValue) {
    Converter converter({CodecDirectory()});
    int calls = 0;
    // The first call returns 0 and the second 9, so Open has to deliver output at least twice for
    // the 9 to come back.
    EXPECT_EQ(converter.Open(SamplePath(), [&calls](const uint8_t*, uint32_t) { return ++calls == 2 ? 9 : 0; }), 9);
    // A value returned by the output callback is handed to the caller but not recorded as the
    // converter's own error.
    EXPECT_EQ(converter.FirstError().code, 0);
}

}  // namespace
}  // namespace velpra::test
