/*
 * Converts a PDF held in memory by way of a temporary file and gathers statuses, error details and
 * PostScript into one result. Convert resets the capture record, opens the file with
 * CaptureCallback as its sink, runs the global resources and the pages, and then closes in the
 * order the library's calls are nested. The capture record is shared by the whole process, so
 * conversions must not overlap. RunGhostscript is a separate step that feeds PostScript to the
 * external interpreter and counts the pages from its log.
 */
#include "support/ApiHarness.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velpra::test {

namespace {
std::string TempDirectory() {
#ifdef _WIN32
    const char* dir = std::getenv("TEMP");
    return dir && *dir ? dir : ".";
#else
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
#endif
}
}  // namespace

// The callback's signature has no context argument, so it reaches its record through this
// function-local static.
CapturedOutput& Captured() {
    static CapturedOutput output;
    return output;
}

// This also puts failOnCall back to 0. Convert resets at its start, so a failure armed before
// calling it has no effect.
void ResetCapture() { Captured() = CapturedOutput{}; }

int32_t CaptureCallback(const uint8_t* bytes, uint32_t length) {
    CapturedOutput& out = Captured();
    // The size is recorded before the failure test, which makes the vector's length the 1-based
    // number of this call. With failOnCall 2, the second call returns failValue and its bytes are
    // left out of text, but its size is kept.
    out.writeSizes.push_back(length);
    if (out.failOnCall != 0 && static_cast<int>(out.writeSizes.size()) == out.failOnCall) {
        return out.failValue;
    }
    out.text.append(reinterpret_cast<const char*>(bytes), length);
    return 0;
}

#ifdef _WIN32
// The C runtime has no mkstemps; a name made of the process id and a counter
// is unique among the tests that run at once.
std::string WriteTempFile(const std::string& bytes, const std::string& suffix) {
    static unsigned counter = 0;
    const std::string name = TempDirectory() + "/velpra-test-" + std::to_string(_getpid()) + "-" +
                             std::to_string(counter++) + suffix;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? name : std::string();
}
#else
std::string WriteTempFile(const std::string& bytes, const std::string& suffix) {
    std::string pattern = TempDirectory() + "/velpra-test-XXXXXX" + suffix;
    // mkstemps replaces the X's in place, so it needs a writable, null-terminated buffer; the
    // suffix length tells it how many characters follow them.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return {};
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked for, so the loop goes on from the part already
        // done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return name.data();
}
#endif

std::string CodecDirectory() {
#ifdef VELPRA_BUILD_DIR
    return VELPRA_BUILD_DIR;
#else
    return "./";
#endif
}

Conversion Convert(const std::string& pdfBytes, std::vector<uint32_t> pages,
                   const PasswordRecord* password, bool stopOnFailure) {
    Conversion result;
    std::string path = WriteTempFile(pdfBytes);
    ResetCapture();
    VELJOB_Begin(CodecDirectory().c_str());
    result.openResult = VELPRA_OneFileBegin(path.c_str(), CaptureCallback, password);
    result.pageCount = VELPRA_GetTotalPages();
    if (result.openResult == 0) {
        result.globalResult = VELPRA_OutputGlobalResources();
        if (pages.empty()) {
            // pages is a copy, so it can be filled here with 1 to pageCount.
            for (uint32_t n = 1; n <= result.pageCount; ++n) pages.push_back(n);
        }
        for (uint32_t n : pages) {
            result.pageResults.push_back(VELPRA_OutputOnePage(n));
            // The failing status is already stored, so it is the last element when the loop stops.
            if (stopOnFailure && result.pageResults.back() != 0) {
                break;
            }
        }
    }
    VELPRA_OneFileEnd();
    const char* message = nullptr;
    uint32_t offset = 0;
    const uint8_t* excerpt = nullptr;
    uint32_t excerptLength = 0;
    result.errorCode = VELJOB_GetErrInfo(&message, &offset, &excerpt, &excerptLength);
    // The text is copied before VELJOB_End, so the result does not depend on the library's
    // storage. A std::string can't be built from null, hence the test.
    result.errorMessage = message ? message : "";
    VELJOB_End();
    // The output is taken after the closing calls, so anything they deliver is included.
    result.output = Captured().text;
    std::remove(path.c_str());
    return result;
}

size_t CountOccurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moving on by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool HaveProgram(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int RunGhostscript(const std::string& postscript, int* pageCount, std::string* log) {
    *pageCount = -1;
    if (!HaveProgram("gs")) {
        return -1;
    }
    std::string input = WriteTempFile(postscript, ".ps");
    std::string output = WriteTempFile("", ".log");
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + input + "' > '" + output +
                          "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    std::string logText = text.str();
    int pages = 0;
    size_t at = 0;
    // The bbox device reports one such line per page on standard error, which the command merges
    // into the log. The %%HiResBoundingBox lines don't match, because the two percent signs must
    // come directly before the B.
    while ((at = logText.find("%%BoundingBox:", at)) != std::string::npos) {
        ++pages;
        ++at;
    }
    *pageCount = pages;
    if (log) *log = logText;
    std::remove(input.c_str());
    std::remove(output.c_str());
    bool failed = logText.find("Error:") != std::string::npos;
#ifdef _WIN32
    return failed ? 1 : status;
#else
    // An "Error:" in the log counts as failure even when the exit status is 0. On POSIX, system
    // returns a wait status that has to be decoded; an end by signal becomes 1.
    return failed ? 1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 1);
#endif
}

}  // namespace velpra::test
