#pragma once
// From a stream's filters to codec channels: the decoder kind of a filter
// name, the plain parameter block a filter's DecodeParms dictionary gives
// the codec, and channels made on a document's codec module, channel table
// and output.
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/CodecChannel.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Decoder kind of a full filter name (ASCIIHexDecode ... DCTDecode); 0 for any other name.
uint32_t DecoderKindOfFilter(NameId filterName);

// The parameter block of kind for the filter's parameter object (its
// DecodeParms entry, or null); empty when the codec takes none.
std::vector<int32_t> CodecParameterBlock(Document& doc, uint32_t kind, PdfObject parameters);

// The entry points the document's channels call: the override of its channel
// table, else the loaded codec module's; nullptr when there is neither.
const CodecEntryPoints* CodecEntryPointsOf(const Document& doc);

// The document's output as an encoder's sink: -4085 (recorded) while the
// document has no output.
CodecSink OutputSinkOf(Document& doc);

// A channel of kind for the filter parameters, listed in the document's
// channel table, on its codec module and (encoders) writing to its output.
CodecChannel MakeCodecChannel(Document& doc, uint32_t channelId, uint32_t kind, PdfObject parameters);
std::unique_ptr<CodecChannel> NewCodecChannel(Document& doc, uint32_t channelId, uint32_t kind,
                                              PdfObject parameters);

}  // namespace velpra
