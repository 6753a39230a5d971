#pragma once
// One-page documents whose content is the case under test, converted through
// the exported functions; the page's content text is what lies between the
// page clip ("RC") and the page trailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ApiHarness.h"
#include "support/PdfBuilder.h"

namespace velpra::test {

struct ContentRun {
    Conversion conversion;
    std::string content;  // the translated content (to the end of the output when the page failed)
    int32_t pageResult = 0;
};

// resources: the text of a Resources dictionary ("" for none); extra: more
// objects, numbered from 10, given as (number, body) through the builder.
inline ContentRun RunContent(const std::string& content, const std::string& resources = "",
                             void (*extra)(PdfBuilder&) = nullptr, int timesWritten = 1) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R" +
                    (resources.empty() ? std::string() : " /Resources " + resources) + " >>");
    b.Stream(4, "<< >>", content);
    if (extra != nullptr) extra(b);
    b.Trailer("/Root 1 0 R");
    ContentRun run;
    std::vector<uint32_t> pages(static_cast<size_t>(timesWritten), 1u);
    run.conversion = Convert(b.Build(), pages);
    const std::string& out = run.conversion.output;
    size_t start = out.find(" RC\n");
    if (start != std::string::npos) {
        start += 4;
        size_t end = out.find("VelpraVars/TermAll get exec end end\nuserdict /VelpraPageSave get restore", start);
        if (end == std::string::npos) end = out.find("%%Trailer\n", start);
        run.content = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    run.pageResult = run.conversion.pageResults.empty() ? 0 : run.conversion.pageResults[0];
    return run;
}

struct FailureCase {
    const char* content;
    int32_t code;
    const char* written;  // the content text before the failure
};

inline void ExpectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& f : cases) {
        ContentRun run = RunContent(f.content);
        EXPECT_EQ(run.pageResult, f.code) << f.content;
        EXPECT_EQ(run.conversion.errorCode, f.code) << f.content;
        EXPECT_EQ(run.content, f.written) << f.content;
    }
}

// The whole output runs through Ghostscript and shows its page (skipped
// when gs is not installed).
inline void ExpectPrologAccepts(const ContentRun& run) {
    if (!HaveProgram("gs")) GTEST_SKIP() << "gs is not installed";
    int pages = 0;
    std::string log;
    EXPECT_EQ(RunGhostscript(run.conversion.output, &pages, &log), 0) << log;
    EXPECT_EQ(pages, 1) << log;
}

inline size_t LongestLine(const std::string& text) {
    size_t longest = 0, column = 0;
    for (char ch : text) {
        column = (ch == '\n' || ch == '\r') ? 0 : column + 1;
        longest = std::max(longest, column);
    }
    return longest;
}

}  // namespace velpra::test
