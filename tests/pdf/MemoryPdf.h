#pragma once
// A Session of its own with the codec module and one PDF opened from bytes
// in memory, for the length of a test.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "api/FileJob.h"
#include "api/Session.h"
#include "pdf/ObjectResolver.h"
#include "pdf/PdfOpener.h"

namespace velpra::test {

class MemoryPdf {
public:
    explicit MemoryPdf(std::string bytes, const std::string* password = nullptr)
        : bytes_(std::move(bytes)) {
        session_.nameTable.Build();
        codecLoaded_ = session_.codecLibrary.Load(VELPRA_BUILD_DIR, session_.errorInfo) == 0;
        session_.fileJob = std::make_unique<FileJob>(session_, "memory.pdf", nullptr);
        std::span<const uint8_t> passwordBytes;
        if (password != nullptr) {
            passwordBytes = {reinterpret_cast<const uint8_t*>(password->data()), password->size()};
        }
        result_ = OpenPdfBuffer(*session_.fileJob, reinterpret_cast<const uint8_t*>(bytes_.data()),
                                static_cast<uint32_t>(bytes_.size()), passwordBytes);
    }
    ~MemoryPdf() {
        if (session_.fileJob) ClosePdfFile(*session_.fileJob);
        session_.fileJob.reset();
    }
    MemoryPdf(const MemoryPdf&) = delete;
    MemoryPdf& operator=(const MemoryPdf&) = delete;

    int32_t result() const { return result_; }
    bool codecLoaded() const { return codecLoaded_; }
    FileJob& file() { return *session_.fileJob; }
    Session& session() { return session_; }
    const std::string& bytes() const { return bytes_; }

private:
    Session session_;
    std::string bytes_;
    int32_t result_ = 0;
    bool codecLoaded_ = false;
};

// An object of a document, resolved for the length of a scope.
class Resolved {
public:
    Resolved(Document& doc, uint32_t number, uint16_t generation = 0)
        : ref_{number, generation}, object_(ResolveObject(doc, ref_)) {}
    PdfObject get() const { return object_.Get(); }
    ObjectRef ref() const { return ref_; }

private:
    ObjectRef ref_;
    OwnedObject object_;
};

}  // namespace velpra::test
