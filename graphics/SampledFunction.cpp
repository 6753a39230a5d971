// Sampled functions: the dictionary keys are copied, the samples are
// decoded and embedded as ASCII85 text, cut or padded to the table's size.
#include "graphics/SampledFunction.h"

#include <vector>

#include "pdf/Document.h"
#include "pdf/StreamReader.h"
#include "ps/DataEmbedding.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

namespace {

constexpr uint32_t kAscii85Encoder = 18;
// The largest table accepted; a string holds fewer than 65536 bytes, larger
// tables go through the stream-backed data source.
constexpr uint64_t kMaxTableBytes = uint64_t{64} * 1024 * 1024;
constexpr uint64_t kStringLimit = 65535;

bool IsValidBitsPerSample(int32_t bits) {
    switch (bits) {
        case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32: return true;
        default: return false;
    }
}

}  // namespace

uint64_t SampledFunction::TableBytes(const Document& doc, PdfObject d) {
    PdfObject size = DictGet(doc, d, nm::Size);
    PdfObject range = DictGet(doc, d, nm::Range);
    PdfObject bits = DictGet(doc, d, nm::BitsPerSample);
    if (!IsDirect(size, kArray) || !IsDirect(range, kArray) || !IsDirect(bits, kInteger)) return 0;
    if (!IsValidBitsPerSample(PayloadOf(bits)) || ArrayCount(doc, size) == 0) return 0;
    uint64_t samples = ArrayCount(doc, range) / 2;
    if (samples == 0) return 0;
    for (uint32_t i = 0; i < ArrayCount(doc, size); ++i) {
        PdfObject s = ArrayAt(doc, size, i);
        if (!IsDirect(s, kInteger) || PayloadOf(s) <= 0) return 0;
        samples *= static_cast<uint64_t>(PayloadOf(s));
        if (samples > kMaxTableBytes * 8) return 0;
    }
    const uint64_t bytes = (samples * static_cast<uint64_t>(PayloadOf(bits)) + 7) / 8;
    return bytes <= kMaxTableBytes ? bytes : 0;
}

Status SampledFunction::Output(const std::string& prefix) {
    PdfObject d = Dictionary();
    for (NameId key : {nm::Domain, nm::Range, nm::Size}) {
        if (!IsDirect(DictGet(doc_, d, key), kArray)) return InvalidData();
    }
    for (NameId key : {nm::Encode, nm::Decode}) {
        if (DictHas(doc_, d, key) && !IsDirect(DictGet(doc_, d, key), kArray)) return InvalidData();
    }
    const uint64_t tableBytes = TableBytes(doc_, d);
    // Size must give one entry per input. The evaluator weighs the 2^m
    // samples around a point, held in one PostScript array each.
    constexpr uint32_t kMaxInputs = 15;
    const uint32_t inputs = ArrayCount(doc_, DictGet(doc_, d, nm::Size));
    if (tableBytes == 0 || inputs > kMaxInputs || inputs * 2 != ArrayCount(doc_, DictGet(doc_, d, nm::Domain))) {
        return InvalidData();
    }
    std::string text = prefix;
    text += "<</FunctionType 0\n";
    AppendNumberList(doc_, text, "/Domain [", DictGet(doc_, d, nm::Domain), "]\n");
    AppendNumberList(doc_, text, "/Range [", DictGet(doc_, d, nm::Range), "]\n");
    AppendNumberList(doc_, text, "/Size [", DictGet(doc_, d, nm::Size), "]\n");
    text += "/BitsPerSample ";
    AppendInt(text, PayloadOf(DictGet(doc_, d, nm::BitsPerSample)));
    text += '\n';
    if (PdfObject order = DictGet(doc_, d, nm::Order); IsDirect(order, kInteger)) {
        text += "/Order ";
        AppendInt(text, PayloadOf(order) == 3 ? 3 : 1);
        text += '\n';
    }
    if (DictHas(doc_, d, nm::Encode)) AppendNumberList(doc_, text, "/Encode [", DictGet(doc_, d, nm::Encode), "]\n");
    if (DictHas(doc_, d, nm::Decode)) AppendNumberList(doc_, text, "/Decode [", DictGet(doc_, d, nm::Decode), "]\n");
    text += "/DataSource ";

    const ObjectRef ref = IsReference(naming_) ? RefKey(naming_) : ObjectRef{};
    if (tableBytes > kStringLimit) {
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
        StreamReader reader(doc_, ref, object_.Get());
        if (int32_t r = WriteAscii85SourceOrEmpty(reader); r != 0) return r;
    } else {
        std::vector<uint8_t> samples;
        StreamReader reader(doc_, ref, object_.Get());
        if (int32_t r = reader.DecodeStream(samples); r != 0) return r;
        // A short table reads as zero samples at its end; the interpreter
        // would reject the whole function.
        samples.resize(static_cast<size_t>(tableBytes), 0);
        std::vector<uint8_t> encoded;
        if (EncodeToMemory(doc_, kAscii85Encoder, samples.data(), samples.size(), encoded) != 0) return -1;
        text += "<~";
        text.append(encoded.begin(), encoded.end());
        if (int32_t r = WriteOutput(doc_, text); r != 0) return r;
    }
    return WriteOutput(doc_, procedureForm_ ? " >> _fproc\n" : " >>\n");
}

}  // namespace velpra
