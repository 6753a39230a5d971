#include "pdf/FilterParameters.h"

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectResolver.h"

namespace velpra {

namespace {

// Integer or Boolean value of a parameter entry, fallback when it is absent
// or of another type.
int32_t ParameterValue(Document& doc, PdfObject dictionary, NameId key, int32_t fallback) {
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

bool IsEncoderKind(uint32_t kind) { return kind > kEncoderKindOffset; }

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

std::vector<int32_t> CodecParameterBlock(Document& doc, uint32_t kind, PdfObject parameters) {
    std::vector<int32_t> block;
    ResolvedObject dictionary(doc, parameters);
    const bool hasDictionary = dictionary.Is(kDictionary);
    if (kind == kCcittFaxDecoder && hasDictionary) {
        const PdfObject d = dictionary.Get();
        block.assign(kCcittWords, 0);
        block[1] = ParameterValue(doc, d, nm::K, 0);
        block[2] = ParameterValue(doc, d, nm::EndOfLine, 0);
        block[3] = ParameterValue(doc, d, nm::EncodedByteAlign, 0) != 0 ? 1 : 0;
        block[4] = ParameterValue(doc, d, nm::Columns, 1728);
        block[5] = ParameterValue(doc, d, nm::Rows, 0);
        block[6] = ParameterValue(doc, d, nm::EndOfBlock, 1);
        block[7] = ParameterValue(doc, d, nm::BlackIs1, 0);
    } else if (kind == kDctDecoder) {
        block.assign(kDctWords, 0);
        block[kDctTransformWord] = kDctTransformFromFile;
        // An explicit ColorTransform overrides what the file's markers say.
        if (hasDictionary) {
            static constexpr const char kColorTransform[] = "ColorTransform";
            const NameId key = LookupOrAddName(doc, kColorTransform);
            if (key != 0 && DictHas(doc, dictionary.Get(), key)) {
                block[kDctTransformWord] = ParameterValue(doc, dictionary.Get(), key, 1) == 0
                                               ? kDctTransformNone
                                               : kDctTransformYcc;
            }
        }
    }
    return block;
}

const CodecEntryPoints* CodecEntryPointsOf(const Document& doc) {
    if (const CodecEntryPoints* entry = doc.codecChannels.EntryPointsOverride()) {
        return entry;
    }
    const CodecLibrary* codec = doc.Codec();
    return codec != nullptr && codec->IsLoaded() ? &codec->Entry() : nullptr;
}

CodecSink OutputSinkOf(Document& doc) {
    return [&doc](const uint8_t* bytes, uint32_t length) -> int32_t {
        if (!doc.output) {
            RecordError(doc, kErrOutput, MakeNull());
            return kErrOutput;
        }
        return doc.output(bytes, length);
    };
}

CodecChannel MakeCodecChannel(Document& doc, uint32_t channelId, uint32_t kind, PdfObject parameters) {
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
