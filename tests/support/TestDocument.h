#pragma once
// A document for tests that call the library directly: a Session of its own
// with the fixed names entered, and a document on it without file bytes
// (UseBuffer gives it some) and without output (CollectOutput gives it one).
// Pass it wherever a Document is wanted.
#include <cstdint>
#include <string>

#include "api/FileJob.h"
#include "api/Session.h"

namespace velpra::test {

// The session comes first among the bases, so it outlives the document.
class TestSessionHolder {
public:
    TestSessionHolder() { session_.nameTable.Build(); }
    TestSessionHolder(const TestSessionHolder&) = delete;
    TestSessionHolder& operator=(const TestSessionHolder&) = delete;

    Session& session() { return session_; }

protected:
    Session session_;
};

class TestDocument : public TestSessionHolder, public FileJob {
public:
    TestDocument() : FileJob(session_, "", nullptr) {}

    // The output goes into written(); each write returns writeResult.
    void CollectOutput() {
        output = [this](const uint8_t* bytes, uint32_t length) {
            written_.append(reinterpret_cast<const char*>(bytes), length);
            return writeResult;
        };
    }
    std::string& written() { return written_; }
    int32_t writeResult = 0;

private:
    std::string written_;
};

}  // namespace velpra::test
