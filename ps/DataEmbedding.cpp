#include "ps/DataEmbedding.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "codec/CodecChannel.h"
#include "pdf/FilterParameters.h"
#include "pdf/StreamReader.h"
#include "pdf/WholeStream.h"
#include "ps/OutputSink.h"
#include "ps/PsNames.h"
#include "ps/PsText.h"

namespace velpra {
namespace {

// The largest piece of decoded data one in-memory source string holds.
constexpr size_t kSourcePiece = 65536;

Status WriteBytes(Document& doc, const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? Status(0) : WriteOutput(doc, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The stream's own bytes (decrypted where needed), written as they come.
Status WriteRawBytes(Document& doc, StreamReader& reader) {
    for (uint32_t guard = 0; guard < 0x10000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadRawChunk(&bytes, &count);
        if (count > 0) {
            if (int32_t r = WriteOutput(doc, bytes, count); r != 0) return r;
        }
        if (status != kChunkMore) return 0;
    }
    return 0;
}

void GatherRawBytes(StreamReader& reader, std::vector<uint8_t>& out) {
    out.clear();
    for (uint32_t guard = 0; guard < 0x10000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadRawChunk(&bytes, &count);
        out.insert(out.end(), bytes, bytes + count);
        if (status != kChunkMore) return;
    }
}

// The data a writer embeds as its decoded form: the raw bytes for a stream
// without filters, else everything the filters give.
Status DecodedData(StreamReader& reader, std::vector<uint8_t>& out) {
    if (reader.FilterCount() == 0) {
        GatherRawBytes(reader, out);
        return 0;
    }
    const Status result = reader.FilterCount() > 2 ? reader.DecodeStreamAll(out) : reader.DecodeStream(out);
    if (result == 0) UndoLastPredictor(reader.Doc(), reader.Stream(), out);
    return result;
}

// " currentfile N () /SubFileDecode filter": exactly N bytes of the file.
// A count of 0 would read to the end of the file, so no data is an empty
// file made from an empty string.
void AppendCountedFile(std::string& out, uint64_t count) {
    if (count == 0) {
        out += " () 0 () /SubFileDecode filter";
        return;
    }
    out += " currentfile ";
    AppendInt(out, static_cast<int64_t>(count));
    out += " () /SubFileDecode filter";
}

// The data in pieces of at most piece bytes, each its own string on a line.
Status WriteEncodedPieces(Document& doc, const std::vector<uint8_t>& data, size_t piece, uint32_t encoderKind,
                          const char* opening) {
    for (size_t start = 0; start < data.size(); start += piece) {
        const size_t n = std::min(piece, data.size() - start);
        std::vector<uint8_t> encoded;
        if (EncodeToMemory(doc, encoderKind, data.data() + start, n, encoded) != 0) return -1;
        if (int32_t r = WriteOutput(doc, opening); r != 0) return r;
        if (int32_t r = WriteBytes(doc, encoded); r != 0) return r;
        if (int32_t r = WriteOutput(doc, "\n"); r != 0) return r;
    }
    return 0;
}

// Level 2 has no reusable stream files: the pieces are an array of strings,
// which the prolog's _asrc makes a source (a reusable file where the
// interpreter has Level 3, else a procedure handing out the strings). The
// prolog's _byte reads such a source by the pieces' size.
Status WriteStringArraySource(Document& doc, const std::vector<uint8_t>& data, uint32_t encoderKind,
                              const char* opening) {
    if (int32_t r = WriteOutput(doc, "["); r != 0) return r;
    if (int32_t r = WriteEncodedPieces(doc, data, kDataSourcePiece, encoderKind, opening); r != 0) return r;
    return WriteOutput(doc, "] _asrc\n");
}

Status WriteEncodedData(Document& doc, const std::vector<uint8_t>& data, uint32_t encoderKind, const char* opening,
                       const char* emptyText) {
    if (data.size() >= kSourcePiece && doc.languageLevel < 3) return WriteStringArraySource(doc, data, encoderKind, opening);
    if (data.empty()) return *emptyText != 0 ? WriteOutput(doc, emptyText) : Status(0);
    if (data.size() < kSourcePiece) {
        std::vector<uint8_t> encoded;
        if (EncodeToMemory(doc, encoderKind, data.data(), data.size(), encoded) != 0) return -1;
        if (int32_t r = WriteOutput(doc, opening); r != 0) return r;
        return WriteBytes(doc, encoded);
    }
    // A string holds at most 65535 bytes: the pieces become the strings that
    // a procedure hands out in turn, read into a file once, so that the
    // source is a file wherever a data source is expected.
    std::string head = "<< /_a [";
    if (int32_t r = WriteOutput(doc, head); r != 0) return r;
    if (int32_t r = WriteEncodedPieces(doc, data, kSourcePiece, encoderKind, opening); r != 0) return r;
    return WriteOutput(doc,
        "] /_i 0 >> begin {_i _a length lt {_a _i get /_i _i 1 add def} {()} ifelse}\n"
        "/ReusableStreamDecode filter end\n");
}

Status WriteEncodedSource(StreamReader& reader, uint32_t encoderKind, const char* opening,
                          const char* emptyText = "") {
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data); r != 0) return r;
    if (int32_t r = ChargeEmbeddedBytes(reader.Doc(), data.size(), reader.Ref()); r != 0) return r;
    return WriteEncodedData(reader.Doc(), data, encoderKind, opening, emptyText);
}

}  // namespace

void BeginPageEmbedding(Document& doc, uint32_t pageNumber) {
    EmbeddedBytes& embedded = doc.embedded;
    embedded.page = 0;
    embedded.repeatedPage = false;
    if (pageNumber == 0) return;
    if (embedded.pagesWritten.size() < pageNumber) embedded.pagesWritten.resize(pageNumber, false);
    embedded.repeatedPage = embedded.pagesWritten[pageNumber - 1];
    embedded.pagesWritten[pageNumber - 1] = true;
}

Status ChargeEmbeddedBytes(Document& doc, uint64_t bytes, ObjectRef source) {
    EmbeddedBytes& embedded = doc.embedded;
    const Limits& limits = doc.limits;
    const uint64_t pageBudget = limits.embeddedPageBytes + uint64_t{limits.embeddedPageBytesPerFileByte} * doc.fileSize;
    const uint64_t documentBudget =
        limits.embeddedDocumentBytes + uint64_t{limits.embeddedDocumentBytesPerFileByte} * doc.fileSize;
    auto fits = [bytes](uint64_t used, uint64_t budget) { return used <= budget && bytes <= budget - used; };
    if (!fits(embedded.page, pageBudget) || (!embedded.repeatedPage && !fits(embedded.document, documentBudget))) {
        RecordError(doc, kErrMemory, source);
        return kErrMemory;
    }
    embedded.page += bytes;
    if (!embedded.repeatedPage) embedded.document += bytes;
    return 0;
}

void AppendBeginData(std::string& text, std::string_view readLine, uint64_t dataLength) {
    text += "%%BeginData: ";
    AppendInt(text, static_cast<int64_t>(readLine.size() + dataLength));
    text += " Binary Bytes\n";
    text += readLine;
}

OutputCapture::OutputCapture(Document& doc, std::vector<uint8_t>& sink, size_t limit)
    : doc_(doc), sink_(sink), limit_(limit), saved_(std::move(doc.output)) {
    doc.output = [this](const uint8_t* bytes, uint32_t length) { return Collect(bytes, length); };
}

OutputCapture::~OutputCapture() { doc_.output = std::move(saved_); }

Status OutputCapture::Collect(const uint8_t* bytes, uint32_t length) {
    if (sink_.size() + length > limit_) return kErrMemory;
    sink_.insert(sink_.end(), bytes, bytes + length);
    return 0;
}

Status EncodeToMemory(Document& doc, uint32_t encoderKind, const uint8_t* data, size_t length,
                      std::vector<uint8_t>& out) {
    out.clear();
    OutputCapture capture(doc, out);
    CodecChannel encoder = MakeCodecChannel(doc, 0, encoderKind, MakeNull());
    for (size_t start = 0; start < length;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(length - start, 1u << 20));
        if (encoder.Encode(data + start, n) != 0) return -1;
        start += n;
    }
    if (encoder.FinishEncoding() != 0) return -1;
    // The encoder starts no line of its own with '%', but its first one may
    // begin a line of the text it is written into.
    if (encoderKind == kAscii85Encoder && !out.empty() && out.front() == '%') out.insert(out.begin(), ' ');
    return 0;
}

Status Recompress(Document& doc, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                  const char** filterName) {
    // A codec module without the Flate encoder still has LZW.
    if (doc.languageLevel >= 3 && EncodeToMemory(doc, kFlateEncoder, data, length, out) == 0) {
        *filterName = "/FlateDecode";
        return 0;
    }
    *filterName = "/LZWDecode";
    return EncodeToMemory(doc, kLzwEncoder, data, length, out);
}

Status CompressSamples(Document& doc, const std::vector<uint8_t>& data, const SampleRows& rows,
                       std::vector<uint8_t>& out, const char** filterName, std::string& decodeParms) {
    decodeParms.clear();
    if (Recompress(doc, data.data(), data.size(), out, filterName) != 0) return -1;
    // Only whole rows: a predictor row cut short decodes differently from
    // one interpreter to the next. Data that already compresses to an
    // eighth is left as it is rather than compressed a second time.
    const uint64_t rowBytes = rows.RowBytes();
    if (doc.languageLevel < 3 || std::string_view(*filterName) != "/FlateDecode" || rows.columns == 0 ||
        rowBytes == 0 || rowBytes > (1u << 24) || data.size() % rowBytes != 0 || data.size() < 2 * rowBytes ||
        out.size() * 8 < data.size() || rows.colors > 32 || rows.bitsPerComponent > 16) {
        return 0;
    }
    const size_t rowLength = static_cast<size_t>(rowBytes);
    std::vector<uint8_t> predicted;
    predicted.reserve(data.size() + data.size() / rowLength);
    for (size_t start = 0; start < data.size(); start += rowLength) {
        predicted.push_back(2);  // Up
        for (size_t i = 0; i < rowLength; ++i) {
            const uint8_t above = start >= rowLength ? data[start - rowLength + i] : 0;
            predicted.push_back(static_cast<uint8_t>(data[start + i] - above));
        }
    }
    std::vector<uint8_t> encoded;
    if (EncodeToMemory(doc, kFlateEncoder, predicted.data(), predicted.size(), encoded) != 0 ||
        encoded.size() >= out.size()) {
        return 0;
    }
    out.swap(encoded);
    decodeParms = "<< /Predictor 12 /Colors ";
    AppendInt(decodeParms, rows.colors);
    decodeParms += " /BitsPerComponent ";
    AppendInt(decodeParms, rows.bitsPerComponent);
    decodeParms += " /Columns ";
    AppendInt(decodeParms, static_cast<int64_t>(rows.columns));
    decodeParms += " >>";
    return 0;
}

void AppendFilterName(const Document& doc, std::string& out, NameId name) { AppendPsName(doc, out, name); }

void WriteDecodeParms(const Document& doc, PdfObject parameters, std::string& out) {
    if (!IsDirect(parameters, kDictionary)) {
        out += "null ";
        return;
    }
    out += "<< ";
    const uint32_t slots = DictCount(doc, parameters);
    for (uint32_t i = 0; i < slots; ++i) {
        const DictEntry entry = DictEntryAt(doc, parameters, i);
        if (entry.key == 0) continue;
        AppendPsName(doc, out, entry.key);
        out += ' ';
        if (IsDirect(entry.value, kInteger)) {
            AppendInt(out, PayloadOf(entry.value));
            out += ' ';
        } else if (IsDirect(entry.value, kBoolean)) {
            out += PayloadOf(entry.value) != 0 ? "true " : "false ";
        } else {
            out += "null ";
        }
    }
    out += ">>\n";
}

void AppendFilterEntries(std::string& text, const StreamReader& reader) {
    const Document& doc = reader.Doc();
    const uint32_t filters = reader.FilterCount();
    if (filters == 1) {
        text += "/Filter ";
        AppendFilterName(doc, text, reader.FilterName(0));
        text += '\n';
        if (IsDirect(reader.FilterParams(0), kDictionary)) {
            text += "/DecodeParms ";
            WriteDecodeParms(doc, reader.FilterParams(0), text);
        }
    } else if (filters == 2) {
        text += "/Filter [";
        AppendFilterName(doc, text, reader.FilterName(0));
        text += ' ';
        AppendFilterName(doc, text, reader.FilterName(1));
        text += "]\n";
        if (TypeOf(reader.FilterParams(0)) != kNull || TypeOf(reader.FilterParams(1)) != kNull) {
            text += "/DecodeParms [";
            WriteDecodeParms(doc, reader.FilterParams(0), text);
            WriteDecodeParms(doc, reader.FilterParams(1), text);
            text += "]\n";
        }
    }
}

Status WriteReusableStream(StreamReader& reader, int32_t intent) {
    // The prolog's _rsd makes the reusable file and then reads the counted
    // file to its end: bytes after the end of the filters' data never run.
    static constexpr std::string_view kReusableRead = "_rsd\n";
    Document& doc = reader.Doc();
    if (doc.languageLevel < 3) return WriteAscii85SourceOrEmpty(reader);
    const uint32_t filters = reader.FilterCount();
    std::string text;
    if ((filters == 1 || filters == 2) && !HasFilterDecodedForPrinter(reader)) {
        const uint32_t length = reader.DataLength();
        if (int32_t r = ChargeEmbeddedBytes(doc, length, reader.Ref()); r != 0) return r;
        AppendCountedFile(text, length);
        text += " <<";
        AppendFilterEntries(text, reader);
        text += "/Intent ";
        AppendInt(text, intent);
        text += " >>\n";
        AppendBeginData(text, kReusableRead, length);
        if (int32_t r = WriteOutput(doc, text); r != 0) return r;
        if (int32_t r = WriteRawBytes(doc, reader); r != 0) return r;
        return WriteOutput(doc, "\n%%EndData\n");
    }
    // No filter, more than the file filters carry, or one the printer need
    // not know (JBIG2, JPX): the decoded data, compressed again. It is
    // encoded first so that its exact length is known.
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data); r != 0) return r;
    if (int32_t r = ChargeEmbeddedBytes(doc, data.size(), reader.Ref()); r != 0) return r;
    std::vector<uint8_t> encoded;
    const char* filter = nullptr;
    if (Recompress(doc, data.data(), data.size(), encoded, &filter) != 0) return -1;
    AppendCountedFile(text, encoded.size());
    text += " <</Filter ";
    text += filter;
    text += " /Intent ";
    AppendInt(text, intent);
    text += ">>\n";
    AppendBeginData(text, kReusableRead, encoded.size());
    if (int32_t r = WriteOutput(doc, text); r != 0) return r;
    if (int32_t r = WriteBytes(doc, encoded); r != 0) return r;
    return WriteOutput(doc, "\n%%EndData\n");
}

Status WriteInlineString(StreamReader& reader) {
    Document& doc = reader.Doc();
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data); r != 0) return r;
    if (int32_t r = ChargeEmbeddedBytes(doc, data.size(), reader.Ref()); r != 0) return r;
    if (data.empty()) {
        // readstring cannot fill an empty string.
        return WriteOutput(doc, " ()\n");
    }
    std::string text = " currentfile ";
    AppendInt(text, static_cast<int64_t>(data.size()));
    text += " string\n";
    AppendBeginData(text, "{readstring pop} bind exec\n", data.size());
    if (int32_t r = WriteOutput(doc, text); r != 0) return r;
    if (int32_t r = WriteBytes(doc, data); r != 0) return r;
    return WriteOutput(doc, "\n%%EndData\n");
}

Status WriteShadingData(StreamReader& reader) {
    // shfill reads the data after the procedure that runs it; whatever it
    // leaves unread (or all of it, when it fails) is skipped by flushing the
    // counted file under the filters.
    // Level 2 output paints through the prolog's _shfl, which paints
    // nothing where the interpreter lacks Level 3.
    Document& doc = reader.Doc();
    const std::string_view kPaint = doc.languageLevel < 3
        ? ">> {mark exch {_shfl} stopped cleartomark _shf flushfile} exec\n"
        : ">> {mark exch {shfill} stopped cleartomark _shf flushfile} exec\n";
    const uint32_t filters = reader.FilterCount();
    std::string text;
    if ((filters == 1 || filters == 2) && !HasFilterDecodedForPrinter(reader)) {
        const uint32_t length = reader.DataLength();
        if (int32_t r = ChargeEmbeddedBytes(doc, length, reader.Ref()); r != 0) return r;
        AppendCountedFile(text, length);
        text += " dup /_shf exch _vput ";
        for (uint32_t i = 0; i < filters; ++i) {
            if (TypeOf(reader.FilterParams(i)) != kNull) WriteDecodeParms(doc, reader.FilterParams(i), text);
            AppendFilterName(doc, text, reader.FilterName(i));
            text += " filter ";
        }
        text += '\n';
        AppendBeginData(text, kPaint, length);
        if (int32_t r = WriteOutput(doc, text); r != 0) return r;
        if (int32_t r = WriteRawBytes(doc, reader); r != 0) return r;
        return WriteOutput(doc, "\n%%EndData\n");
    }
    std::vector<uint8_t> data;
    if (int32_t r = DecodedData(reader, data); r != 0) return r;
    if (int32_t r = ChargeEmbeddedBytes(doc, data.size(), reader.Ref()); r != 0) return r;
    std::vector<uint8_t> encoded;
    const char* filter = nullptr;
    if (Recompress(doc, data.data(), data.size(), encoded, &filter) != 0) return -1;
    AppendCountedFile(text, encoded.size());
    text += " dup /_shf exch _vput ";
    text += filter;
    text += " filter \n";
    AppendBeginData(text, kPaint, encoded.size());
    if (int32_t r = WriteOutput(doc, text); r != 0) return r;
    if (int32_t r = WriteBytes(doc, encoded); r != 0) return r;
    return WriteOutput(doc, "\n%%EndData\n");
}

int32_t WriteAscii85Source(StreamReader& reader) { return WriteEncodedSource(reader, kAscii85Encoder, "<~"); }

int32_t WriteAscii85SourceOrEmpty(StreamReader& reader) {
    return WriteEncodedSource(reader, kAscii85Encoder, "<~", "()");
}

Status WriteAscii85MemorySource(Document& doc, const std::vector<uint8_t>& data) {
    return WriteEncodedData(doc, data, kAscii85Encoder, "<~", "()");
}

Status WriteAsciiHexSource(StreamReader& reader) { return WriteEncodedSource(reader, kAsciiHexEncoder, "<"); }

}  // namespace velpra

namespace velpra {

namespace {

Status WriteProcedurePieces(Document& doc, const uint8_t* data, size_t length) {
    if (int32_t r = WriteOutput(doc, "/DataSource {{"); r != 0) return r;
    size_t pieces = 0;
    size_t start = 0;
    do {
        const size_t n = std::min(kDataSourcePiece, length - start);
        std::vector<uint8_t> encoded;
        if (EncodeToMemory(doc, kAscii85Encoder, data + start, n, encoded) != 0) return -1;
        if (int32_t r = WriteOutput(doc, "<~"); r != 0) return r;
        if (int32_t r = WriteBytes(doc, encoded); r != 0) return r;
        start += n;
        ++pieces;
    } while (start < length);
    if (pieces == 1) return WriteOutput(doc, "\n} 0 get}\nID\n");
    // The pieces in turn; the index is kept in the image dictionary, which
    // the prolog's ID makes the current dictionary while the image runs.
    std::string ending = "\n} _i get /_i _i 1 add ";
    AppendInt(ending, static_cast<int64_t>(pieces));
    ending += " mod def}\n/_i 0\nID \n";
    return WriteOutput(doc, ending);
}

}  // namespace

Status WriteDataSourceProcedure(Document& doc, const uint8_t* data, size_t length, ObjectRef source) {
    if (int32_t r = ChargeEmbeddedBytes(doc, length, source); r != 0) return r;
    return WriteProcedurePieces(doc, data, length);
}

bool CompressForText(Document& doc, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                     std::string& filterEntry) {
    const char* filter = nullptr;
    if (length == 0 || Recompress(doc, data, length, out, &filter) != 0 || out.size() * 10 > length * 9) {
        out.clear();
        return false;
    }
    filterEntry = "/Filter [/ASCII85Decode ";
    filterEntry += filter;
    filterEntry += "]\n";
    return true;
}

Status WriteSampleDataSource(Document& doc, std::string& text, const std::vector<uint8_t>& data, ObjectRef source) {
    // Charged as decoded, as the work of compressing it is.
    if (int32_t r = ChargeEmbeddedBytes(doc, data.size(), source); r != 0) return r;
    std::vector<uint8_t> compressed;
    std::string entry;
    const bool smaller = CompressForText(doc, data.data(), data.size(), compressed, entry);
    text += smaller ? entry : std::string("/Filter /ASCII85Decode\n");
    if (int32_t r = WriteOutput(doc, text); r != 0) return r;
    const std::vector<uint8_t>& written = smaller ? compressed : data;
    return WriteProcedurePieces(doc, written.data(), written.size());
}

size_t AsciiDataExtent(const uint8_t* data, size_t length, bool hex) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = data[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0) continue;
        // '%' is an ASCII85 digit, but a line that starts with it reads as a
        // comment line of the document (a forged %%Page: or %%EOF).
        if (c == '%' && (i == 0 || data[i - 1] == '\n' || data[i - 1] == '\r')) return 0;
        if (hex) {
            if (c == '>') return i + 1;
            if (!std::isxdigit(c)) return 0;
        } else {
            if (c == '~') return i + 1 < length && data[i + 1] == '>' ? i + 2 : 0;
            if (!((c >= '!' && c <= 'u') || c == 'z')) return 0;
        }
    }
    return 0;
}

}  // namespace velpra
