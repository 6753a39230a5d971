/*
 * Builds a PDF by appending to one buffer and noting where each object starts, so that the
 * cross-reference table can be written from real offsets. Object and Stream fill the current
 * section; FinishSection writes its table and trailer, links it to the previous one and clears the
 * lists for the next. Header has to be called before anything is added, because the first Raw call
 * copies it into the buffer.
 */
#include "support/PdfBuilder.h"

#include <cstdio>

namespace velpra::test {

PdfBuilder::PdfBuilder() : header_("%PDF-1.4\n") {}

PdfBuilder& PdfBuilder::Header(std::string header) {
    header_ = std::move(header);
    return *this;
}

PdfBuilder& PdfBuilder::Raw(const std::string& bytes) {
    if (!started_) {
        out_ = header_;
        started_ = true;
    }
    out_ += bytes;
    return *this;
}

PdfBuilder& PdfBuilder::Object(uint32_t number, const std::string& body, uint16_t generation) {
    // An empty Raw puts the header in place before the offset is taken; with the default header
    // the first object starts at 9, not 0.
    Raw("");
    uint32_t offset = static_cast<uint32_t>(out_.size());
    // A number used twice in a section keeps its last offset in the table, though both bodies stay
    // in the file.
    section_[number] = {offset, generation};
    allOffsets_[number] = offset;
    if (number > maxNumber_) maxNumber_ = number;
    out_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    return *this;
}

PdfBuilder& PdfBuilder::Stream(uint32_t number, const std::string& dict, const std::string& data,
                               uint16_t generation) {
    std::string d = dict;
    // A length given by the caller is kept as it is, even when it differs from the data.
    if (d.find("/Length") == std::string::npos) {
        // Insert the length before the closing ">>".
        size_t close = d.rfind(">>");
        // The last ">>" closes the outer dictionary, so nested ones are left alone: "<< /N 3 >>"
        // with no data becomes "<< /N 3  /Length 0 >>".
        d.insert(close == std::string::npos ? d.size() : close,
                 " /Length " + std::to_string(data.size()) + " ");
    }
    return Object(number, d + "\nstream\n" + data + "\nendstream", generation);
}

PdfBuilder& PdfBuilder::Trailer(std::string entries) {
    trailer_ = std::move(entries);
    return *this;
}

PdfBuilder& PdfBuilder::Free(uint32_t number) {
    freed_.push_back(number);
    return *this;
}

void PdfBuilder::FinishSection() {
    Raw("");
    uint32_t xref = static_cast<uint32_t>(out_.size());
    std::map<uint32_t, std::string> entries;
    char line[32];
    for (const auto& [number, where] : section_) {
        // Each entry must be exactly 20 bytes, as readers find entries by multiplication: 10
        // digits, space, 5 digits, space, letter, CR LF.
        std::snprintf(line, sizeof line, "%010u %05u n\r\n", where.first, unsigned{where.second});
        entries[number] = line;
    }
    // Freed numbers come second, so Free wins over an Object call for the same number in this
    // section.
    for (uint32_t number : freed_) {
        std::snprintf(line, sizeof line, "%010u %05u f\r\n", 0u, 1u);
        entries[number] = line;
    }
    // Object 0, the head of the free list, is written in the first section; updates leave it out.
    if (lastXref_ == 0) {
        entries[0] = "0000000000 65535 f\r\n";
    }
    out_ += "xref\n";
    // One subsection per run of consecutive numbers.
    auto it = entries.begin();
    while (it != entries.end()) {
        auto runEnd = it;
        uint32_t first = it->first, count = 0;
        // Objects 0, 1, 2 and 5 give two subsections, "0 3" and "5 1".
        while (runEnd != entries.end() && runEnd->first == first + count) {
            ++runEnd;
            ++count;
        }
        out_ += std::to_string(first) + " " + std::to_string(count) + "\n";
        for (; it != runEnd; ++it) out_ += it->second;
    }
    // maxNumber_ and trailer_ outlive the section, so an update's Size covers earlier objects and
    // its trailer repeats entries such as /Root.
    out_ += "trailer\n<< /Size " + std::to_string(maxNumber_ + 1) + " " + trailer_;
    if (lastXref_ != 0) out_ += " /Prev " + std::to_string(lastXref_);
    out_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    lastXref_ = xref;
    section_.clear();
    freed_.clear();
}

PdfBuilder& PdfBuilder::EndSection() {
    FinishSection();
    return *this;
}

PdfBuilder& PdfBuilder::Tail(std::string tail) {
    tail_ = std::move(tail);
    return *this;
}

std::string PdfBuilder::Build() {
    // After EndSection with nothing added, no further section is written; a builder that has none
    // yet still gets one.
    if (!section_.empty() || !freed_.empty() || lastXref_ == 0) {
        FinishSection();
    }
    // The tail joins the returned copy, not the buffer, so later additions don't land behind it.
    return out_ + tail_;
}

// Gives the latest position of a number redefined by an update, and 0 for one never added.
uint32_t PdfBuilder::OffsetOf(uint32_t number) const {
    auto it = allOffsets_.find(number);
    return it == allOffsets_.end() ? 0 : it->second;
}

std::string SimpleDocument(const std::vector<std::string>& pageBodies) {
    PdfBuilder b;
    std::string kids;
    for (size_t i = 0; i < pageBodies.size(); ++i) {
        // Pages are numbered from 3, after the catalog and the page tree, so two pages give "3 0 R
        // 4 0 R ".
        kids += std::to_string(3 + i) + " 0 R ";
    }
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageBodies.size()) +
                    " >>");
    for (size_t i = 0; i < pageBodies.size(); ++i) {
        b.Object(static_cast<uint32_t>(3 + i), pageBodies[i]);
    }
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

}  // namespace velpra::test
