// Damaged content in tolerant mode: what cannot be read is skipped, the page
// completes and its first problem is kept for the page; strict mode (the C
// interface) still ends the page with the code. Also the cap on q nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Limits.h"
#include "page/content_page_fixture.h"
#include "velpra.hpp"

using namespace velpra;
using namespace velpra::test;

namespace {

struct TolerantRun {
    int32_t pageResult = 0;
    std::string output;
    std::string content;  // between the page clip and the page trailer
    ErrorRecord problem;
    ErrorRecord firstError;
};

std::string ContentBetweenClipAndTrailer(const std::string& out) {
    size_t start = out.find(" RC\n");
    if (start == std::string::npos) return {};
    start += 4;
    const size_t end = out.find("VelpraVars/TermAll get exec end end\n", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Opens pdf in tolerant mode and writes its set-up; the output goes to out.
void OpenTolerant(Converter& converter, const std::string& pdf, std::string& out) {
    ASSERT_EQ(converter.Status(), 0);
    auto collect = [&out](const uint8_t* bytes, uint32_t length) {
        out.append(reinterpret_cast<const char*>(bytes), length);
        return 0;
    };
    OpenOptions options;
    options.tolerant = true;
    ASSERT_EQ(converter.Open(WriteTempFile(pdf), collect, options), 0);
    EXPECT_EQ(converter.WriteGlobalResources(), 0);
}

// Writes page 1 of pdf through a tolerant Converter.
TolerantRun RunTolerant(const std::string& pdf) {
    TolerantRun run;
    Converter converter({CodecDirectory()});
    OpenTolerant(converter, pdf, run.output);
    run.pageResult = converter.WritePage(1);
    run.problem = converter.PageProblem();
    run.firstError = converter.FirstError();
    converter.Close();
    run.content = ContentBetweenClipAndTrailer(run.output);
    return run;
}

// One page per entry of pages, each with its content streams in order.
std::string Pages(const std::vector<std::vector<std::string>>& pages, const std::string& resources = "",
                  const std::string& streamDict = "<< >>") {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    uint32_t next = 3 + static_cast<uint32_t>(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string contents;
        for (const std::string& data : pages[i]) {
            b.Stream(next, streamDict, data);
            contents += std::to_string(next++) + " 0 R ";
        }
        const std::string page = std::to_string(3 + i);
        kids += page + " 0 R ";
        b.Object(3 + static_cast<uint32_t>(i),
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [" + contents + "]" +
                     (resources.empty() ? std::string() : " /Resources " + resources) + " >>");
    }
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    b.Trailer("/Root 1 0 R");
    return b.Build();
}

std::string OnePage(const std::string& content, const std::string& resources = "",
                    const std::string& streamDict = "<< >>") {
    return Pages({{content}}, resources, streamDict);
}

std::string Excerpt(const ErrorRecord& record) { return {record.excerpt.begin(), record.excerpt.end()}; }

size_t CountLines(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) {
        if (at == 0 || text[at - 1] == '\n') ++count;
    }
    return count;
}

TEST(TolerantContent, DamageIsSkippedAndThePageCompletes) {
    struct Case {
        std::string content;
        std::string written;        // in tolerant mode
        int32_t code;               // the page's problem, and the strict result
        std::string excerptStart;   // of the problem
    };
    const std::string resources = "<< /XObject << >> >>";
    const std::vector<Case> cases = {
        {"0 0 m ) 10 10 l S", "0 0 m\n10 10 l\nS\n", VELPRA_E_SCAN, ")"},
        {"1 0 0 rg \x01\xff>\x7f 0 0 5 5 re f", "1 0 0 rg\n0 0 5 5 re\nf\n", VELPRA_E_SCAN, ">"},
        {"10 l 0 0 m S", "0 0 m\nS\n", VELPRA_E_OPERAND_NOT_ENOUGH, "l"},
        {"EGS9 gs 0 0 m", "0 0 m\n", VELPRA_E_OPERAND_NOT_ENOUGH, "gs"},
        {"12 Tj 1 2 m", "1 2 m\n", VELPRA_E_INVALID_TYPE, "Tj"},
        {"/Im9 Do 1 2 m", "1 2 m\n", VELPRA_E_UNREGISTERED_RESOURCE, "Do"},
        // The failing operator's operands go with it: m finds none.
        {"1 2 (x) Do m 3 4 m 5 6 l", "3 4 m\n5 6 l\n", VELPRA_E_INVALID_TYPE, "Do"},
        // A string that never ends takes the rest of the content.
        {"1 2 m (abc 3 4 l", "1 2 m\n", VELPRA_E_SCAN, "(abc"},
        {std::string(200, 'k') + " 1 2 m", "1 2 m\n", VELPRA_E_SCAN, "kkk"},
        // The first problem of the page is the one kept.
        {"l ) 1 2 m", "1 2 m\n", VELPRA_E_OPERAND_NOT_ENOUGH, "l )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TolerantRun run = RunTolerant(OnePage(c.content, resources));
        EXPECT_EQ(run.pageResult, 0);
        EXPECT_EQ(run.content, c.written);
        EXPECT_EQ(run.problem.code, c.code);
        EXPECT_FALSE(run.problem.message.empty());
        EXPECT_NE(run.problem.fileOffset, 0u);
        EXPECT_EQ(Excerpt(run.problem).substr(0, c.excerptStart.size()), c.excerptStart);
        EXPECT_EQ(run.firstError.code, 0) << "skipped problems stay out of the session's record";
        EXPECT_NE(run.output.find("showpage\n%%PageTrailer"), std::string::npos);

        ContentRun strict = RunContent(c.content, resources);
        EXPECT_EQ(strict.pageResult, c.code) << "strict mode keeps the code";
    }
}

TEST(TolerantContent, OperandsLeftByAnOperatorDoNotReachTheNext) {
    struct Case {
        std::string content;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"0 0 m 3 4 5 l S", "0 0 m\n4 5 l\nS\n"},   // the last operands are the ones used
        {"0 0 m 7 8 S 9 l", "0 0 m\nS\n"},           // S leaves nothing for l
        {"0 0 m 5 6 xx 7 l S", "0 0 m\nS\n"},        // nor does an unknown operator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TolerantRun run = RunTolerant(OnePage(c.content));
        EXPECT_EQ(run.pageResult, 0);
        EXPECT_EQ(run.content, c.written);
    }
}

TEST(TolerantContent, SoundContentHasNoProblemAndProblemsArePerPage) {
    // The next stream of a damaged page is still read.
    const std::string pdf = Pages({{"0 0 m )", "5 5 l S"}, {"1 1 m"}});
    Converter converter({CodecDirectory()});
    std::string out;
    OpenTolerant(converter, pdf, out);
    EXPECT_EQ(converter.PageProblem().code, 0);
    EXPECT_EQ(converter.WritePage(1), 0);
    EXPECT_EQ(converter.PageProblem().code, VELPRA_E_SCAN);
    EXPECT_NE(out.find("0 0 m\n5 5 l\nS\n"), std::string::npos);
    EXPECT_EQ(converter.WritePage(2), 0);
    EXPECT_EQ(converter.PageProblem().code, 0) << "a page starts without the last page's problem";
    converter.Close();
    EXPECT_EQ(CountLines(out, "showpage"), 2u);
}

// A zlib stream of one stored block holding text, then (when damaged) a
// block of the reserved type, which no inflater reads.
std::string StoredFlate(const std::string& text, bool damagedAfter) {
    std::string data = "\x78\x01";
    data += static_cast<char>(damagedAfter ? 0x00 : 0x01);  // BFINAL only when nothing follows
    const uint16_t n = static_cast<uint16_t>(text.size());
    data += static_cast<char>(n & 0xff);
    data += static_cast<char>(n >> 8);
    data += static_cast<char>(~n & 0xff);
    data += static_cast<char>((~n >> 8) & 0xff);
    data += text;
    if (damagedAfter) data += "\x07\xde\xad\xbe\xef";
    return data;
}

TEST(TolerantContent, DamagedCompressedContentEndsWhereTheDataEnds) {
    const std::string flate = "<< /Filter /FlateDecode >>";
    TolerantRun run = RunTolerant(OnePage(StoredFlate("0 0 m 10 10 l S\n", true), "", flate));
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content, "0 0 m\n10 10 l\nS\n");
    EXPECT_EQ(run.problem.code, VELPRA_E_DECODE);
    EXPECT_EQ(run.firstError.code, 0);

    // Cut inside the block: what was inflated is kept.
    std::string cut = StoredFlate("0 0 m 10 10 l S 20 20 l S\n", false);
    cut.resize(cut.size() - 10);
    run = RunTolerant(OnePage(cut, "", flate));
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content, "0 0 m\n10 10 l\nS\n");

    // Nothing decodable at all: the page completes without content.
    run = RunTolerant(OnePage("\x07\x07\x07\x07", "", flate));
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content, "");
    EXPECT_EQ(run.problem.code, VELPRA_E_DECODE);
}

TEST(TolerantContent, AFontProgramThatDoesNotDecodeIsSubstituted) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "<< >>", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 "
                "/FontDescriptor 6 0 R >>");
    b.Object(6, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] "
                "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    b.Stream(7, "<< /Filter /FlateDecode >>", "\x07\x07 this is not deflated data");
    b.Trailer("/Root 1 0 R");
    const std::string pdf = b.Build();
    TolerantRun run = RunTolerant(pdf);
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.problem.code, VELPRA_E_DECODE);
    EXPECT_NE(run.content.find("(Hello)"), std::string::npos) << run.content;
    if (HaveProgram("gs")) {
        int pages = 0;
        std::string log;
        EXPECT_EQ(RunGhostscript(run.output, &pages, &log), 0) << log;
        EXPECT_EQ(pages, 1) << log;
    }
}

TEST(TolerantContent, SegmentsWithoutACurrentPointAreDropped) {
    // Damage that ate an m leaves segments the interpreter cannot draw.
    const std::string content = "1 2 3 4 5 6 c 0 0 5 5 re f 7 8 l 1 2 3 4 v 1 2 3 4 y S 1 1 m 2 2 l 1 2 3 4 5 6 c S";
    TolerantRun run = RunTolerant(OnePage(content));
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(run.content, "0 0 5 5 re\nf\nS\n1 1 m\n2 2 l\n1 2 3 4 5 6 c\nS\n");
    EXPECT_EQ(RunContent(content).content.substr(0, 14), "1 2 3 4 5 6 c\n") << "strict mode writes them";
}

TEST(TolerantContent, GhostscriptPrintsTheRepairedPage) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    TolerantRun run = RunTolerant(OnePage("q 1 0 0 rg ) 0 0 100 100 re f EGS9 gs l Q \x01> 0 0 m 9 9 l S 5 5 l 1 2 3 4 5 6 c f"));
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(run.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}

TEST(SaveNesting, DeepQsAndTheirQsAreIgnored) {
    const uint32_t limit = Limits::Defaults().saveNesting;
    const uint32_t depth = 100000;
    std::string content;
    content.reserve(depth * 4 + 64);
    for (uint32_t i = 0; i < depth; ++i) content += "q ";
    content += "1 0 0 rg ";
    for (uint32_t i = 0; i < depth; ++i) content += "Q ";
    content += "0 0 m";
    ContentRun run = RunContent(content);
    EXPECT_EQ(run.pageResult, 0);
    EXPECT_EQ(CountLines(run.content, "q\n"), limit);
    EXPECT_EQ(CountLines(run.content, "Q\n"), limit);
    // The colour of the innermost q is set at the deepest saved level, and
    // the Q's that close the ignored q's write nothing.
    const std::string inner = std::string("q\n") + "1 0 0 rg\nQ\n";
    EXPECT_NE(run.content.find(inner), std::string::npos);
    EXPECT_EQ(run.content.substr(run.content.size() - 8), "Q\n0 0 m\n");
}

TEST(SaveNesting, TheCountStartsAfreshForEveryContent) {
    const uint32_t limit = Limits::Defaults().saveNesting;
    std::string content;
    for (uint32_t i = 0; i < limit + 10; ++i) content += "q ";  // never closed
    ContentRun run = RunContent(content, "", nullptr, 2);
    ASSERT_EQ(run.conversion.pageResults.size(), 2u);
    EXPECT_EQ(run.conversion.pageResults[1], 0);
    // The second writing of the page saves as many states as the first.
    EXPECT_EQ(CountLines(run.conversion.output, "q\n"), 2u * limit);
}

}  // namespace
