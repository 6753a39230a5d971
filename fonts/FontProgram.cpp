// Embedded font programs: decoding and hexadecimal output.
#include "fonts/FontProgram.h"

#include "codec/CodecChannel.h"
#include "pdf/FilterParameters.h"
#include "pdf/Document.h"
#include "pdf/StreamReader.h"

namespace velpra {

// Decodes an embedded font program to bytes and sends bytes out again as hexadecimal text.
// DecodeFontProgram hands back the resolved stream too, whose dictionary IntegerEntry can then
// read. In a tolerant document a decoding failure returns 0 with out empty, so callers must test
// out as well as the status; a program that is not a stream is an error either way.
Status DecodeFontProgram(Document& doc, PdfObject font, PdfObject program, ResolvedObject& stream,
                          std::vector<uint8_t>& out) {
    out.clear();
    stream = ResolvedObject(doc, program);
    if (!stream.Is(kStream)) {
        RecordError(doc, kErrInvalidType, font);
        return kErrInvalidType;
    }
    // A direct object has no reference to give, so the reader gets an empty one.
    ObjectRef ref = IsReference(program) ? RefKey(program) : ObjectRef{};
    StreamReader reader(doc, ref, stream.Get());
    const Status result = reader.DecodeStreamAll(out);
    if (result != 0 && doc.tolerant) {
        // A damaged program: the font is used as if not embedded, and the
        // page goes on with a substitute.
        RecordContentProblem(doc, result, ref);
        out.clear();
        return 0;
    }
    return result;
}

int64_t IntegerEntry(Document& doc, PdfObject dictionary, NameId key, int64_t fallback) {
    ResolvedObject value(doc, DictGet(doc, dictionary, key));
    return value.Is(kInteger) ? PayloadOf(value.Get()) : fallback;
}

Status WriteHexData(Document& doc, std::span<const uint8_t> bytes, bool padZero, bool close) {
    CodecChannel channel = MakeCodecChannel(doc, 0, kAsciiHexEncoder, MakeNull());
    if (!bytes.empty() && channel.Encode(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) return -1;
    static const uint8_t kZero = 0;
    // The zero byte must go in before FinishEncoding closes the data.
    if (padZero && channel.Encode(&kZero, 1) != 0) return -1;
    if (close && channel.FinishEncoding() != 0) return -1;
    return 0;
}

}  // namespace velpra
