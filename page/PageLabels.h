#pragma once
// The labels of a document's pages (the catalog's PageLabels number tree),
// as DSC %%Page: comments show them.
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// A PDF text string (UTF-16BE with its byte-order mark, else single bytes)
// as UTF-8, at most maxBytes long and never cut inside a character.
std::string TextStringToUtf8(const Document& doc, PdfObject string, size_t maxBytes);

class PageLabels {
public:
    // Reads the catalog's number tree. A damaged tree gives the ranges that
    // could be read; the walk is bounded in depth and in nodes.
    void Read(Document& doc, PdfObject catalog);
    // The label of page n (1-based) in DSC form: bare when it is printable
    // ASCII without blanks or parentheses, else a PostScript string; the page
    // number when the document gives no label or an empty one.
    std::string DscLabel(uint32_t n) const;
    // The label text of page n, empty when none.
    std::string Text(uint32_t n) const;

private:
    struct Range {
        uint32_t firstIndex = 0;  // 0-based page index where the range starts
        char style = 0;           // 'D', 'R', 'r', 'A', 'a' or 0 for none
        std::string prefix;
        int64_t start = 1;
    };
    void Walk(Document& doc, PdfObject node, uint32_t depth, uint32_t& visits);
    std::vector<Range> ranges_;  // ascending firstIndex
};

}  // namespace velpra
