#pragma once
// A simple font's Encoding entry: a base-encoding name, or a dictionary with
// an optional BaseEncoding and Differences. It writes the differences list
// that TZ applies over a font's built-in encoding, and the body of a Type 3
// font's Encoding array.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "fonts/GlyphTables.h"
#include "pdf/ObjectResolver.h"
#include "resources/Resource.h"

namespace velpra {

class Document;

class FontEncoding : public Resource {
public:
    // value: the Encoding value, resolved here when it is a reference (a direct
    // value is borrowed from its container, which must outlive this object).
    FontEncoding(Document& doc, PdfObject value);
    ~FontEncoding() override;

    // kMacRomanBase, kWinAnsiBase, kMacExpertBase or kOtherBase.
    uint32_t BaseEncoding() const { return baseEncoding_; }
    bool HasDifferencesEntry() const { return hasDifferences_; }
    // A differences list is needed for TZ: a Differences entry, or the Mac
    // Expert base.
    bool HasDifferences() const { return baseEncoding_ == kMacExpertBase || hasDifferences_; }

    // The differences list for TZ, written in one piece. 0 or a write error.
    Status WriteDifferences() const;
    void AppendDifferences(std::string& out) const;

    // The entries of a 256-slot Type 3 Encoding array, gaps filled with nND.
    Status WriteType3Encoding() const;
    void AppendType3Encoding(std::string& out) const;

    // The glyph name of every code as the PDF defines it: the base encoding
    // (Standard when the entry names none) with the differences applied.
    std::array<std::string, 256> GlyphNames() const;

private:
    void AppendPlainDifferences(std::string& out) const;
    void AppendTableDifferences(std::string& out) const;

    Document& doc_;
    ResolvedObject value_;
    ResolvedObject differences_;
    uint32_t baseEncoding_ = kOtherBase;
    bool hasDifferences_ = false;
};

// The encoding for the Encoding value reference designates (registry factory).
std::unique_ptr<FontEncoding> CreateEncoding(Document& doc, PdfObject reference);

}  // namespace velpra
