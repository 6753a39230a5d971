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
class StreamReader;

// Decoder kind of a full filter name (ASCIIHexDecode ... DCTDecode); 0 for any other name.
uint32_t DecoderKindOfFilter(NameId filterName);
// The same, also for JBIG2Decode and JPXDecode, whose names the document's
// name table holds.
uint32_t DecoderKindOfFilter(const Document& doc, NameId filterName);
// True for the kinds whose data is decoded for the printer instead of being
// passed to it with its filter (JBIG2, JPX).
bool IsDecodedForPrinter(uint32_t kind);
// Whether one of the stream's first two filters is of such a kind, or, for
// Level 2 output, one that Level 2 lacks (Flate, LZW with parameters).
bool HasFilterDecodedForPrinter(const StreamReader& reader);

// The parameter block of the JPX decoder delivering what (DUCTO_JPX_COLOR,
// _OPACITY or _INFO of the codec module), as 8-bit samples, for an image of
// colorComponents colour components (0: as the codestream says).
std::vector<int32_t> JpxParameterBlock(int32_t deliver, uint32_t colorComponents = 0);
inline constexpr int32_t kJpxDeliverColor = 0;
inline constexpr int32_t kJpxDeliverOpacity = 1;
inline constexpr int32_t kJpxDeliverInfo = 2;
inline constexpr uint32_t kJpxInfoSize = 16;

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
