#pragma once
// Reading an embedded font program and writing binary program data as
// hexadecimal text.
#include <cstdint>
#include <span>
#include <vector>

#include "base/Status.h"
#include "pdf/ObjectResolver.h"

namespace velpra {

class Document;

// Resolves the program stream reference designates and decodes it into out.
// -4095 (recorded against font) when it is not a stream; decode errors are
// returned as the stream reader gives them. stream receives the resolved
// stream (for its dictionary).
Status DecodeFontProgram(Document& doc, PdfObject font, PdfObject program, ResolvedObject& stream,
                          std::vector<uint8_t>& out);

// An integer entry of a dictionary, resolved when it is a reference; fallback
// when it is missing or not an integer.
int64_t IntegerEntry(Document& doc, PdfObject dictionary, NameId key, int64_t fallback);

// The bytes through the ASCIIHex encoder straight to the output, without an
// end marker (padZero adds one zero byte, close writes the ">").
Status WriteHexData(Document& doc, std::span<const uint8_t> bytes, bool padZero, bool close);

}  // namespace velpra
