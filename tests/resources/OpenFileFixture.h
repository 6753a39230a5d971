#pragma once
// A PDF opened the way a host's open does it (header and prolog written,
// page list and resource registry made) on a Session of the fixture's own,
// and kept open for the test, so that resource objects can be built on
// doc() and written directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "api/FileJob.h"
#include "api/Session.h"
#include "api/SessionOperations.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "resources/ResourceRegistry.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

namespace velpra::test {

class OpenFileFixture : public ::testing::Test {
protected:
    // Opens bytes on a fresh session (ending the one before); the output
    // written so far is dropped.
    void Open(const std::string& bytes) {
        Close();
        session_ = std::make_unique<Session>();
        path_ = WriteTempFile(bytes);
        ASSERT_EQ(StartSession(*session_, CodecDirectory()), 0);
        OutputSinkFunction sink = [this](const uint8_t* data, uint32_t length) {
            output_.append(reinterpret_cast<const char*>(data), length);
            return 0;
        };
        ASSERT_EQ(OpenSessionFile(*session_, path_.c_str(), std::move(sink)), 0);
        ASSERT_NE(doc().registry, nullptr);
        output_.clear();
    }
    void TearDown() override { Close(); }
    // Closes the file (trailer written) and ends the session.
    void Close() {
        if (session_) {
            CloseSessionFile(*session_, true);
            StopSession(*session_);
            session_.reset();
        }
        if (!path_.empty()) std::remove(path_.c_str());
        path_.clear();
    }

    // The open document and its resource registry.
    FileJob& doc() { return *session_->fileJob; }
    ResourceRegistry& registry() { return *doc().registry; }

    // The output since the last call.
    std::string TakeOutput() {
        std::string text = output_;
        output_.clear();
        return text;
    }
    int32_t ErrorCode() const { return session_ ? session_->errorInfo.code : 0; }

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
    std::unique_ptr<Session> session_;
    std::string path_;
    std::string output_;
};

}  // namespace velpra::test
