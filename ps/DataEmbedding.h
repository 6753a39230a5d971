#pragma once
// Stream data carried inside the PostScript text: a stream's own bytes behind
// a ReusableStreamDecode filter, a string read from the current file, shading
// data read by shfill, and in-memory ASCII85 or hexadecimal data sources.
//
// Data read from the current file is always bounded by an exact byte count
// (a SubFileDecode filter under the data's own filters), so that damaged or
// over-long data can never be run as PostScript and never swallows the text
// after it; the %%BeginData comments carry the same exact count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"

#include "pdf/Document.h"

namespace velpra {

class StreamReader;

// The budget of embedded stream data. BeginPageEmbedding starts page
// pageNumber (1-based); ChargeEmbeddedBytes counts bytes about to be
// embedded and, beyond the page's or the document's budget, records
// kErrMemory with source and returns it.
void BeginPageEmbedding(Document& doc, uint32_t pageNumber);
Status ChargeEmbeddedBytes(Document& doc, uint64_t bytes, ObjectRef source);

// Appends "%%BeginData: N Binary Bytes\n" and readLine, the line that reads
// the data (ending in a line feed). N counts that line and dataLength bytes
// of data after it, which DSC readers skip whole: no line of the data is
// taken for a comment of the document's structure. The data is followed by
// "\n%%EndData\n".
void AppendBeginData(std::string& text, std::string_view readLine, uint64_t dataLength);

// Appends a filter parameter object as PostScript: "null " for null and
// anything that is not a dictionary; a dictionary as "<< /Key value ... >>\n"
// with integers and booleans kept and every other value written as null.
void WriteDecodeParms(const Document& doc, PdfObject parameters, std::string& out);

// The writers below write to the output of the reader's document.

// The stream's data as a ReusableStreamDecode file on the current file
// (intent 0 for image data, 1 for image masks). Streams without filters, and
// streams with more than two, are embedded as compressed decoded data
// (Recompress). Level 2 output has no such files: the decoded data is
// an in-memory ASCII85 source instead.
Status WriteReusableStream(StreamReader& reader, int32_t intent);

// The decoded data as a string read from the current file.
Status WriteInlineString(StreamReader& reader);

// Closes the shading dictionary the caller has started with ">> shfill" and
// puts the data after it on the current file.
Status WriteShadingData(StreamReader& reader);

// The decoded data as ASCII85 (or hexadecimal) text: one string below 65536
// bytes, else a file made from one string per 65536 bytes (Level 2: an
// array of the strings, made a source by the prolog's _asrc). Nothing at all
// for an empty stream.
int32_t WriteAscii85Source(StreamReader& reader);
Status WriteAsciiHexSource(StreamReader& reader);
// The same ASCII85 source, written as an empty string for an empty stream.
int32_t WriteAscii85SourceOrEmpty(StreamReader& reader);
// The same source made from data in memory.
Status WriteAscii85MemorySource(Document& doc, const std::vector<uint8_t>& data);

// While alive, everything written to the document's output goes into sink
// instead of the host's callback (nested captures stack). The capture fails
// writes once sink would grow beyond limit bytes.
class OutputCapture {
public:
    OutputCapture(Document& doc, std::vector<uint8_t>& sink, size_t limit = kDefaultLimit);
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    ~OutputCapture();

    static constexpr size_t kDefaultLimit = size_t{512} * 1024 * 1024;

private:
    Status Collect(const uint8_t* bytes, uint32_t length);

    Document& doc_;
    std::vector<uint8_t>& sink_;
    size_t limit_;
    OutputSinkFunction saved_;
};

// Runs an encoder (kind 17, 18 or 19) over data into out, ending it with its
// end-of-data marker. 0, or -1 when the encoder fails. ASCII85 text never
// starts with '%' (a blank goes first), so it may begin a line.
Status EncodeToMemory(Document& doc, uint32_t encoderKind, const uint8_t* data, size_t length,
                      std::vector<uint8_t>& out);

// Compresses data for a filter the output's language level has: Flate at
// Level 3 (LZW when the codec module lacks its encoder), LZW at Level 2.
// filterName is set to the filter's name token ("/FlateDecode"). 0, or -1
// when the encoder fails.
Status Recompress(Document& doc, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                  const char** filterName);

// Image samples in rows of rowBytes bytes. Smooth images (gradients,
// synthetic tests) compress far better once each row is given as its
// difference to the row above (the PNG "Up" predictor), which the Level 3
// FlateDecode filter undoes. CompressSamples recompresses data as
// Recompress does, and at Level 3 also with that predictor when the plain
// result is poor, keeping the smaller; decodeParms is then set to the
// filter's parameter dictionary ("<< /Predictor 12 ... >>"), else cleared.
struct SampleRows {
    uint32_t colors = 1;
    uint32_t bitsPerComponent = 8;
    uint64_t columns = 0;
    uint64_t RowBytes() const { return (uint64_t{colors} * bitsPerComponent * columns + 7) / 8; }
};
Status CompressSamples(Document& doc, const std::vector<uint8_t>& data, const SampleRows& rows,
                       std::vector<uint8_t>& out, const char** filterName, std::string& decodeParms);

// Appends the PostScript name token of a filter (or any) name.
void AppendFilterName(const Document& doc, std::string& out, NameId name);
// The /Filter and /DecodeParms entries of a stream that keeps its one or two
// filters; nothing for other counts.
void AppendFilterEntries(std::string& text, const StreamReader& reader);

}  // namespace velpra

namespace velpra {

// Decoded image data held in memory inside a procedure:
// "/DataSource {{<~piece~>...} ...}" and "ID", pieces of at most
// kDataSourcePiece decoded bytes handed out in turn (no data gives one empty
// piece). The data is charged to the embedding budget for source.
inline constexpr size_t kDataSourcePiece = 49152;
Status WriteDataSourceProcedure(Document& doc, const uint8_t* data, size_t length, ObjectRef source = {});

// The length of ASCII85 (hex: ASCIIHex) text up to and including its end
// marker ("~>", ">") when every byte before the marker belongs to the
// encoding and no line of it starts with '%'; 0 when the text is not such
// data.
size_t AsciiDataExtent(const uint8_t* data, size_t length, bool hex);

// Samples to be written as ASCII85 text, compressed first (Recompress) when
// that makes them a tenth smaller or more. True with out set and
// filterEntry "/Filter [/ASCII85Decode /FlateDecode]\n" (or LZW) then;
// false, with out cleared, when the samples are written as they are.
bool CompressForText(Document& doc, const uint8_t* data, size_t length, std::vector<uint8_t>& out,
                     std::string& filterEntry);

// "/Filter /ASCII85Decode\n" (or the compressed form's entry) appended to
// text, text written, then the samples' data-source procedure.
Status WriteSampleDataSource(Document& doc, std::string& text, const std::vector<uint8_t>& data,
                             ObjectRef source = {});

}  // namespace velpra
