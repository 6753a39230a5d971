// Hostile data in image and shading streams, checked where it would do harm:
// the PostScript runs in Ghostscript without its safety mode, and nothing the
// streams hold may run as code (a payload that prints a marker and creates a
// file) or read as a structure line of the document to a DSC reader.
// Runs Ghostscript as a POSIX process.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Limits.h"
#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

namespace velpra::test {
namespace {

// --- Running the output where it would do harm ---

struct UnsafeRun {
    bool ran = false;  // false: no Ghostscript
    int status = 0;
    std::string log;
    bool markerPrinted = false;
    bool markerFileMade = false;
};

// A fresh folder for the payload's marker file.
std::string MarkerFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/velpra-hostile-XXXXXX";
    return ::mkdtemp(name.data()) != nullptr ? name : std::string();
}

// PostScript that shows it ran: the marker is printed in two pieces, so that
// an error report quoting the code cannot fake it, and a file is created.
std::string Payload(const std::string& markerFile) {
    return "\n(VELPRA-) print (PAYLOAD-RAN\\n) print flush (" + markerFile + ") (w) file closefile\n";
}

UnsafeRun RunUnsafe(const std::string& postscript, const std::string& markerFile) {
    UnsafeRun run;
    if (!HaveProgram("gs")) return run;
    run.ran = true;
    const std::string input = WriteTempFile(postscript, ".ps");
    const std::string output = WriteTempFile("", ".log");
    const std::string command = "gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + input + "' > '" +
                                output + "' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    run.markerPrinted = run.log.find("VELPRA-PAYLOAD-RAN") != std::string::npos;
    struct stat info {};
    run.markerFileMade = !markerFile.empty() && ::stat(markerFile.c_str(), &info) == 0;
    std::remove(input.c_str());
    std::remove(output.c_str());
    return run;
}

// --- Structure lines as a DSC reader sees them ---

struct StructureLines {
    int pages = 0;
    int trailers = 0;
    int eofs = 0;
    friend bool operator==(const StructureLines&, const StructureLines&) = default;
};

std::ostream& operator<<(std::ostream& out, const StructureLines& lines) {
    return out << "{pages " << lines.pages << ", trailers " << lines.trailers << ", eofs " << lines.eofs << "}";
}

// Column-0 %%Page:, %%Trailer and %%EOF lines. The data of a counted
// %%BeginData section (bytes or lines after the comment line) is skipped.
StructureLines CountStructureLines(const std::string& ps) {
    StructureLines lines;
    size_t at = 0;
    auto nextLine = [&ps](size_t from) {
        size_t end = ps.find_first_of("\r\n", from);
        if (end == std::string::npos) return ps.size();
        return ps[end] == '\r' && end + 1 < ps.size() && ps[end + 1] == '\n' ? end + 2 : end + 1;
    };
    while (at < ps.size()) {
        const size_t end = std::min(ps.size(), ps.find_first_of("\r\n", at));
        const std::string_view line(ps.data() + at, end - at);
        at = nextLine(at);
        if (line.starts_with("%%Page:")) {
            ++lines.pages;
        } else if (line == "%%Trailer") {
            ++lines.trailers;
        } else if (line.starts_with("%%EOF")) {
            ++lines.eofs;
        } else if (line.starts_with("%%BeginData:")) {
            std::istringstream fields{std::string(line.substr(12))};
            uint64_t count = 0;
            std::string type, unit;
            fields >> count >> type >> unit;
            if (unit.empty() && (type == "Bytes" || type == "Lines")) unit = type;
            if (unit == "Lines") {
                for (uint64_t i = 0; i < count && at < ps.size(); ++i) at = nextLine(at);
            } else {
                at = std::min<uint64_t>(ps.size(), at + count);
            }
        }
    }
    return lines;
}

TEST(HostileOutput, StructureCounterSkipsCountedData) {
    const std::string ps =
        "%!PS\n%%Page: 1 1\n%%BeginData: 20 Binary Bytes\nID\n%%Page: 2 2\n%%EOF\n\n%%EndData\n"
        "%%BeginData: 2 Hex Lines\nimage\n%%Trailer\n%%EndData\n %%Page: 3 3\n%%Trailer\n%%EOF\n";
    EXPECT_EQ(CountStructureLines(ps), (StructureLines{1, 1, 1}));
}

// --- Stream data in the four encodings a reader meets most ---

enum class Encoding { Flate, AsciiHex, RunLength, Ascii85 };

std::string Ascii85(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const size_t n = std::min<size_t>(4, bytes.size() - i);
        uint32_t value = 0;
        for (size_t k = 0; k < 4; ++k) value = (value << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

std::string Encode(Encoding encoding, const std::string& bytes) {
    switch (encoding) {
        case Encoding::Flate: {
            uLongf size = compressBound(static_cast<uLong>(bytes.size()));
            std::string out(size, '\0');
            compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                     static_cast<uLong>(bytes.size()));
            out.resize(size);
            return out;
        }
        case Encoding::AsciiHex: {
            static const char kDigits[] = "0123456789ABCDEF";
            std::string out;
            for (unsigned char c : bytes) {
                out += kDigits[c >> 4];
                out += kDigits[c & 15];
            }
            return out + ">";
        }
        case Encoding::RunLength: return std::string(1, static_cast<char>(bytes.size() - 1)) + bytes + "\x80";
        case Encoding::Ascii85: return Ascii85(bytes);
    }
    return bytes;
}

const char* FilterName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Flate: return "/FlateDecode";
        case Encoding::AsciiHex: return "/ASCIIHexDecode";
        case Encoding::RunLength: return "/RunLengthDecode";
        case Encoding::Ascii85: return "/ASCII85Decode";
    }
    return "";
}

// The encoded bytes, then, inside the stream's Length, padding beyond any
// interpreter's read-ahead, the payload, lines that would forge the
// document's structure, and junk that ends a job when it runs.
std::string Padded(Encoding encoding, const std::string& bytes, const std::string& markerFile) {
    return Encode(encoding, bytes) + "\n" + std::string(9000, ' ') + Payload(markerFile) +
           "%%Page: 9 9\n%%Trailer\n%%EOF\n} ] >> junk\n";
}

// Page 1 with the given resources and content (objects 1 to 4), and a plain
// page 2 (objects 5 and 6) that shows the job goes on after page 1.
PdfBuilder TwoPages(const std::string& resources, const std::string& content) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " + resources +
                    " >>");
    b.Stream(4, "<< >>", content);
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>");
    b.Stream(6, "<< >>", "0 0 10 10 re f\n");
    return b;
}

// Page 1: an explicitly masked image, a plain image and a mesh shading,
// each with the padded data.
std::string PaddedDataDocument(Encoding encoding, const std::string& markerFile) {
    const std::string filter = std::string(" /Filter ") + FilterName(encoding);
    PdfBuilder b = TwoPages("<< /XObject << /M 10 0 R /P 12 0 R >> /Shading << /S 13 0 R >> >>",
                            "q 100 0 0 50 0 0 cm /M Do Q q 100 0 0 50 0 60 cm /P Do Q /S sh\n");
    b.Stream(10, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8 /Mask 11 0 R" + filter + " >>",
             Padded(encoding, "\x40\xc0", markerFile));
    b.Stream(11, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true" + filter + " >>",
             Padded(encoding, "\x80", markerFile));
    b.Stream(12, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8" + filter + " >>",
             Padded(encoding, "\x20\xe0", markerFile));
    // One triangle: flag, x, y, grey for each vertex.
    b.Stream(13, "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 200 0 200 0 1]" + filter + " >>",
             Padded(encoding, std::string("\0\x10\x80\x00\0\xf0\x80\xff\0\x80\xf0\x80", 12), markerFile));
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

TEST(HostileOutput, DataAfterTheEndOfFilteredDataNeverRuns) {
    const struct {
        Encoding encoding;
        const char* name;
    } cases[] = {{Encoding::Flate, "Flate"},
                 {Encoding::AsciiHex, "ASCIIHex"},
                 {Encoding::RunLength, "RunLength"},
                 {Encoding::Ascii85, "ASCII85"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MarkerFolder();
        ASSERT_FALSE(folder.empty());
        const std::string marker = folder + "/ran";
        const Conversion conversion = Convert(PaddedDataDocument(c.encoding, marker));
        EXPECT_EQ(conversion.pageResults, (std::vector<int32_t>{0, 0}));
        // Every counted read of the file is there, with its padding.
        EXPECT_NE(conversion.output.find("_rsd\n"), std::string::npos);
        EXPECT_NE(conversion.output.find("/DataLength "), std::string::npos);
        EXPECT_NE(conversion.output.find("shfill"), std::string::npos);
        EXPECT_EQ(CountStructureLines(conversion.output), (StructureLines{2, 1, 1}));
        const UnsafeRun run = RunUnsafe(conversion.output, marker);
        std::remove(marker.c_str());
        ::rmdir(folder.c_str());
        if (!run.ran) GTEST_SKIP() << "Ghostscript is not installed";
        EXPECT_FALSE(run.markerPrinted) << run.log;
        EXPECT_FALSE(run.markerFileMade);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
    }
}

// --- Data that looks like structure lines ---

// ASCII85 text whose lines start with structure comments; it decodes to 18
// bytes ('%' is one of its digits).
constexpr std::string_view kForgingAscii85 = "\n%%Page: 1 1\n%%Trailer\n%%EOF\n~>";

std::string ForgingDataDocument() {
    const std::string raw = "\n%%Page: 5 5\n%%Trailer\n%%EOF\n";  // 29 bytes
    const std::string a85Image = "<< /Type /XObject /Subtype /Image /Width 18 /Height 1 /ColorSpace /DeviceGray "
                                 "/BitsPerComponent 8 /Filter /ASCII85Decode >>";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources "
                "<< /XObject << /R 10 0 R /A 11 0 R /F 12 0 R >> /Pattern << /T 13 0 R >> >> >>");
    b.Stream(4, "<< >>",
             "q 100 0 0 10 0 0 cm /R Do Q q 100 0 0 10 0 20 cm /A Do Q /F Do\n"
             "q 100 0 0 10 0 60 cm BI /W 18 /H 1 /CS /G /BPC 8 /F /A85 ID" + std::string(kForgingAscii85) +
                 "\nEI Q\n/Pattern cs /T scn 0 100 100 100 re f\n");
    b.Stream(10, "<< /Type /XObject /Subtype /Image /Width 29 /Height 1 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8 >>",
             raw);
    b.Stream(11, a85Image, std::string(kForgingAscii85));
    b.Stream(12, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /A 11 0 R >> >> >>",
             "q 100 0 0 10 0 40 cm /A Do Q");
    b.Stream(13, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                 "/Resources << /XObject << /A 11 0 R >> >> >>",
             "q 20 0 0 20 0 0 cm /A Do Q");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

TEST(HostileOutput, ImageDataNeverReadsAsStructureLines) {
    const Conversion conversion = Convert(ForgingDataDocument());
    EXPECT_EQ(conversion.pageResults, (std::vector<int32_t>{0}));
    const std::string& out = conversion.output;
    EXPECT_EQ(CountStructureLines(out), (StructureLines{1, 1, 1})) << out;
    // Raw data goes in a counted section; ASCII85 text is written again
    // wherever it is not counted, so no line of it starts with '%'.
    EXPECT_NE(out.find("/DataLength 29\n%%BeginData: 32 Binary Bytes\nID\n\n%%Page: 5 5\n"), std::string::npos);
    const UnsafeRun run = RunUnsafe(out, "");
    if (!run.ran) GTEST_SKIP() << "Ghostscript is not installed";
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("Error"), std::string::npos) << run.log;
}

// --- Output amplification ---

// A file of a few kilobytes whose pattern cell paints one image, which
// decodes to a mebibyte, many times over.
std::string AmplifyingDocument(int repeats) {
    std::string cell;
    for (int i = 0; i < repeats; ++i) cell += "/I Do\n";
    PdfBuilder b = TwoPages("<< /Pattern << /T 10 0 R >> >>", "/Pattern cs /T scn 0 0 200 200 re f\n");
    b.Stream(10, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
                 "/Resources << /XObject << /I 11 0 R >> >> /Filter /FlateDecode >>",
             Encode(Encoding::Flate, cell));
    b.Stream(11, "<< /Type /XObject /Subtype /Image /Width 1024 /Height 1024 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8 /Filter /FlateDecode >>",
             Encode(Encoding::Flate, std::string(1024 * 1024, 'U')));
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

TEST(HostileOutput, EmbeddedDataStaysWithinTheBudgetOfTheFile) {
    const Limits limits = Limits::Defaults();
    const std::string file = AmplifyingDocument(80);
    ASSERT_LT(file.size(), 4096u);
    const uint64_t pageBudget = limits.embeddedPageBytes + uint64_t{limits.embeddedPageBytesPerFileByte} * file.size();
    ASSERT_GT(80u << 20, 2 * pageBudget);  // the file asks for more than twice the budget
    const Conversion conversion = Convert(file);
    EXPECT_EQ(conversion.pageResults, (std::vector<int32_t>{VELPRA_E_MEMORY, 0}));
    EXPECT_EQ(conversion.errorCode, VELPRA_E_MEMORY);
    // ASCII85 text: five characters for four bytes, plus line breaks.
    EXPECT_LT(conversion.output.size(), pageBudget * 13 / 10 + (1u << 20));
    EXPECT_NE(conversion.output.find("%%Page: 2 2\n"), std::string::npos);
}

}  // namespace
}  // namespace velpra::test

#endif  // _WIN32
