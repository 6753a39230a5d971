#pragma once
// A PDF opened through the exported functions and kept open for the test, so
// that resource objects can be built and written directly (the open file's
// registry and page list are current).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"
#include "velpra.h"

namespace velpra::test {

class OpenFileFixture : public ::testing::Test {
protected:
    // Opens bytes; the output written so far is dropped.
    void Open(const std::string& bytes) {
        path_ = WriteTempFile(bytes);
        ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
        ResetCapture();
        ASSERT_EQ(VELPRA_OneFileBegin(path_.c_str(), CaptureCallback, nullptr), 0);
        Captured().text.clear();
    }
    void TearDown() override {
        VELPRA_OneFileEnd();
        VELJOB_End();
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // The output since the last call.
    std::string TakeOutput() {
        std::string text = Captured().text;
        Captured().text.clear();
        return text;
    }
    int32_t ErrorCode() { return VELJOB_GetErrInfo(nullptr, nullptr, nullptr, nullptr); }

    // A one-page file with the given extra objects (numbers 5 and up).
    static PdfBuilder OnePage() {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
        b.Trailer("/Root 1 0 R");
        return b;
    }

private:
    std::string path_;
};

}  // namespace velpra::test
