#pragma once
// Builds small PDF files for tests: objects are given as text, offsets and
// the cross-reference table are computed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velpra::test {

class PdfBuilder {
public:
    PdfBuilder();

    // Text written before the first object; "%PDF-1.4\n" by default.
    PdfBuilder& Header(std::string header);
    // Adds "n g obj\n<body>\nendobj\n" to the current section.
    PdfBuilder& Object(uint32_t number, const std::string& body, uint16_t generation = 0);
    // A stream object; Length is filled in unless the dictionary has one.
    PdfBuilder& Stream(uint32_t number, const std::string& dict, const std::string& data,
                       uint16_t generation = 0);
    // Extra trailer entries, e.g. "/Root 1 0 R /Encrypt 9 0 R".
    PdfBuilder& Trailer(std::string entries);
    // Marks object number free in the current section.
    PdfBuilder& Free(uint32_t number);
    // Raw bytes appended as they are.
    PdfBuilder& Raw(const std::string& bytes);
    // Ends the current section (xref, trailer with Size/Prev, startxref,
    // %%EOF) and starts an incremental update.
    PdfBuilder& EndSection();
    // Text after the final %%EOF.
    PdfBuilder& Tail(std::string tail);

    // Finishes the open section and returns the file.
    std::string Build();
    // Offset of object number in the bytes built so far.
    uint32_t OffsetOf(uint32_t number) const;

private:
    void FinishSection();

    std::string out_;
    std::string header_;
    bool started_ = false;
    std::map<uint32_t, std::pair<uint32_t, uint16_t>> section_;  // number -> (offset, gen)
    std::vector<uint32_t> freed_;
    std::map<uint32_t, uint32_t> allOffsets_;
    std::string trailer_;
    std::string tail_;
    uint32_t lastXref_ = 0;
    uint32_t maxNumber_ = 0;
};

// A minimal document with the given page objects' bodies (numbers from 3).
std::string SimpleDocument(const std::vector<std::string>& pageBodies);

}  // namespace velpra::test
