/*
 * Turns a stream's filter name and parameter object into what a codec channel needs: a numeric
 * kind, a flat block of 32-bit words, entry points and, for encoders, a sink. Names map to kinds
 * first, and the kind then selects how the block is laid out. Both channel makers combine these
 * pieces with the document's channel table. Reading JBIG2 globals is the special case, since it
 * decodes another stream while the block is being built.
 */
#include "pdf/FilterParameters.h"

#include <cstring>
#include <string_view>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"
#include "pdf/StreamReader.h"

namespace velpra {

namespace {

// Integer or Boolean value of a parameter entry, fallback when it is absent
// or of another type.
int32_t ParameterValue(Document& doc, PdfObject dictionary, NameId key, int32_t fallback) {
    // Flags and numbers share this path: a Boolean comes back as its payload, so callers can store
    // either in a block word. A value of another type, such as a name, counts as absent.
    if (!DictHas(doc, dictionary, key)) {
        return fallback;
    }
    ResolvedObject value(doc, DictGet(doc, dictionary, key));
    if (value.Is(kInteger) || value.Is(kBoolean)) {
        return PayloadOf(value.Get());
    }
    return fallback;
}

constexpr uint32_t kCcittWords = 8;
constexpr uint32_t kDctWords = 12;
constexpr uint32_t kDctTransformWord = 10;
// Values of the DCT block's transform word.
constexpr int32_t kDctTransformFromFile = 0;
constexpr int32_t kDctTransformNone = 1;
constexpr int32_t kDctTransformYcc = 2;

// Kinds above the offset are encoders; the channel makers use this to decide who gets the
// document's output as sink.
bool IsEncoderKind(uint32_t kind) { return kind > kEncoderKindOffset; }

// JBIG2Globals larger than this are not handed to the decoder.
constexpr size_t kMaxJbig2Globals = size_t{64} << 20;
constexpr uint32_t kJbig2HeaderWords = 2;
constexpr uint32_t kJpxWords = 4;

// The JBIG2 block: a reserved word, the length of the globals and their
// bytes. Globals that are not a stream, or do not decode, are recorded and
// left out: the page data may still decode without them.
std::vector<int32_t> Jbig2ParameterBlock(Document& doc, PdfObject parameters) {
    // A globals stream that names itself (or another JBIG2 stream) as
    // globals is read without its own.
    thread_local bool readingGlobals = false;
    ResolvedObject dictionary(doc, parameters);
    static constexpr const char kGlobals[] = "JBIG2Globals";
    const NameId key = LookupOrAddName(doc, kGlobals);
    // The flag is up only while globals are being decoded on this thread, so a nested call ends
    // here with an empty block instead of recursing without end.
    if (readingGlobals || !dictionary.Is(kDictionary) || key == 0 || !DictHas(doc, dictionary.Get(), key)) {
        return {};
    }
    const PdfObject entry = DictGet(doc, dictionary.Get(), key);
    ResolvedObject globals(doc, entry);
    // A null entry counts as no globals and is not an error.
    if (globals.Is(kNull)) return {};
    // The entry must be a reference as well as a stream, because the reader below is built with
    // the object's key.
    if (!IsReference(entry) || !globals.Is(kStream)) {
        RecordError(doc, kErrDecode, entry);
        return {};
    }
    std::vector<uint8_t> bytes;
    readingGlobals = true;
    StreamReader reader(doc, RefKey(entry), globals.Get());
    const Status decoded = reader.DecodeStream(bytes);
    readingGlobals = false;
    if (decoded != 0 || bytes.size() > kMaxJbig2Globals) {
        // A size over the limit is recorded here because the decode itself reported success.
        if (decoded == 0) RecordError(doc, kErrDecode, entry);
        return {};
    }
    // The byte count is rounded up to whole words: 5 bytes take (5 + 3) / 4 = 2 words after the
    // header, 4 in all, with three zero bytes at the end. Word 1 keeps the exact length 5, so the
    // padding can be told from data. A globals stream that decodes to nothing still gives a
    // two-word block with length 0.
    std::vector<int32_t> block(kJbig2HeaderWords + (bytes.size() + 3) / 4, 0);
    block[1] = static_cast<int32_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(block.data() + kJbig2HeaderWords, bytes.data(), bytes.size());
    return block;
}

}  // namespace

uint32_t DecoderKindOfFilter(NameId filterName) {
    switch (filterName) {
        case nm::ASCIIHexDecode: return kAsciiHexDecoder;
        case nm::ASCII85Decode: return kAscii85Decoder;
        case nm::LZWDecode: return kLzwDecoder;
        case nm::FlateDecode: return kFlateDecoder;
        case nm::RunLengthDecode: return kRunLengthDecoder;
        case nm::CCITTFaxDecode: return kCcittFaxDecoder;
        case nm::DCTDecode: return kDctDecoder;
        default: return kNoFilterKind;
    }
}

uint32_t DecoderKindOfFilter(const Document& doc, NameId filterName) {
    // The fixed ids are tried first, which spares the text lookup for the common filters.
    if (const uint32_t kind = DecoderKindOfFilter(filterName); kind != kNoFilterKind) return kind;
    // Both names compared below fit in 16 bytes with their NUL. A longer name leaves the buffer
    // empty although its length is returned, and so matches neither.
    char text[16];
    if (GetNameText(doc, filterName, text, sizeof text, NameTextMode::String) == 0) return kNoFilterKind;
    const std::string_view name(text);
    if (name == "JBIG2Decode") return kJbig2Decoder;
    if (name == "JPXDecode") return kJpxDecoder;
    return kNoFilterKind;
}

bool IsDecodedForPrinter(uint32_t kind) { return kind == kJbig2Decoder || kind == kJpxDecoder; }

bool HasFilterDecodedForPrinter(const StreamReader& reader) {
    // Filters after the second are not looked at here.
    const uint32_t count = reader.FilterCount() < 2 ? reader.FilterCount() : 2;
    const bool level2 = reader.Doc().languageLevel < 3;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = DecoderKindOfFilter(reader.Doc(), reader.FilterName(i));
        if (IsDecodedForPrinter(kind)) return true;
        // Level 2 has no Flate filter, and its LZW filter takes no
        // predictor or early-change parameters.
        if (level2 && (kind == kFlateDecoder ||
                       (kind == kLzwDecoder && IsDirect(reader.FilterParams(i), kDictionary)))) {
            return true;
        }
    }
    return false;
}

std::vector<int32_t> JpxParameterBlock(int32_t deliver, uint32_t colorComponents) {
    std::vector<int32_t> block(kJpxWords, 0);
    block[0] = static_cast<int32_t>(colorComponents);
    block[1] = deliver;
    // PostScript images take at most 12 bits; 16-bit samples come as 8.
    block[3] = 8;
    return block;
}

std::vector<int32_t> CodecParameterBlock(Document& doc, uint32_t kind, PdfObject parameters) {
    // These two kinds build their own blocks and return early; JPX ignores the parameter object
    // and asks for colour.
    if (kind == kJbig2Decoder) return Jbig2ParameterBlock(doc, parameters);
    if (kind == kJpxDecoder) return JpxParameterBlock(kJpxDeliverColor);
    std::vector<int32_t> block;
    ResolvedObject dictionary(doc, parameters);
    const bool hasDictionary = dictionary.Is(kDictionary);
    // Without a dictionary the CCITT block stays empty instead of being filled with the defaults
    // below.
    if (kind == kCcittFaxDecoder && hasDictionary) {
        const PdfObject d = dictionary.Get();
        // Word 0 stays zero. A dictionary holding only Columns 2480 gives 0, 0, 0, 0, 2480, 0, 1,
        // 0.
        block.assign(kCcittWords, 0);
        block[1] = ParameterValue(doc, d, nm::K, 0);
        block[2] = ParameterValue(doc, d, nm::EndOfLine, 0);
        block[3] = ParameterValue(doc, d, nm::EncodedByteAlign, 0) != 0 ? 1 : 0;
        block[4] = ParameterValue(doc, d, nm::Columns, 1728);
        block[5] = ParameterValue(doc, d, nm::Rows, 0);
        block[6] = ParameterValue(doc, d, nm::EndOfBlock, 1);
        block[7] = ParameterValue(doc, d, nm::BlackIs1, 0);
    } else if (kind == kDctDecoder) {
        // Unlike CCITT, this block is made even without a dictionary, so the transform word is
        // present either way.
        block.assign(kDctWords, 0);
        block[kDctTransformWord] = kDctTransformFromFile;
        // An explicit ColorTransform overrides what the file's markers say.
        if (hasDictionary) {
            static constexpr const char kColorTransform[] = "ColorTransform";
            const NameId key = LookupOrAddName(doc, kColorTransform);
            if (key != 0 && DictHas(doc, dictionary.Get(), key)) {
                // Only a value of 0 selects no transform. Other numbers, and a value of the wrong
                // type through the fallback 1, select YCC, while an absent key keeps the file's
                // own choice.
                block[kDctTransformWord] = ParameterValue(doc, dictionary.Get(), key, 1) == 0
                                               ? kDctTransformNone
                                               : kDctTransformYcc;
            }
        }
    }
    return block;
}

const CodecEntryPoints* CodecEntryPointsOf(const Document& doc) {
    // The override wins even when a codec module is loaded.
    if (const CodecEntryPoints* entry = doc.codecChannels.EntryPointsOverride()) {
        return entry;
    }
    const CodecLibrary* codec = doc.Codec();
    return codec != nullptr && codec->IsLoaded() ? &codec->Entry() : nullptr;
}

CodecSink OutputSinkOf(Document& doc) {
    // The sink holds the document by reference and must not outlive it. It looks at the output on
    // each call, so an output set after the channel was made is still used.
    return [&doc](const uint8_t* bytes, uint32_t length) -> int32_t {
        if (!doc.output) {
            RecordError(doc, kErrOutput, MakeNull());
            return kErrOutput;
        }
        return doc.output(bytes, length);
    };
}

CodecChannel MakeCodecChannel(Document& doc, uint32_t channelId, uint32_t kind, PdfObject parameters) {
    // Decoders get an empty sink. NewCodecChannel passes the same arguments for a heap-allocated
    // channel, so a change here belongs there too.
    return CodecChannel(channelId, kind, CodecParameterBlock(doc, kind, parameters), &doc.codecChannels,
                        CodecEntryPointsOf(doc), IsEncoderKind(kind) ? OutputSinkOf(doc) : CodecSink());
}

std::unique_ptr<CodecChannel> NewCodecChannel(Document& doc, uint32_t channelId, uint32_t kind,
                                              PdfObject parameters) {
    return std::make_unique<CodecChannel>(channelId, kind, CodecParameterBlock(doc, kind, parameters),
                                          &doc.codecChannels, CodecEntryPointsOf(doc),
                                          IsEncoderKind(kind) ? OutputSinkOf(doc) : CodecSink());
}

}  // namespace velpra
