/*
 * Runs one print job from arguments to exit status. The options become settings, the input becomes
 * a path (standard input goes through a temporary copy), and the converter then pushes PostScript
 * through a callback into one OutputWriter. Opening the document also fixes the runs of pages,
 * which the page loop later follows. After each converter step that checks for errors, a failed
 * writer is looked at before the converter's own result. A page that fails is counted and the loop
 * goes on, whereas a failed write ends the job.
 */
#include "tools/cups/FilterJob.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/cli/LibraryError.h"
#include "tools/cli/OutputWriter.h"
#include "tools/cli/Platform.h"
#include "tools/cli/TemporaryInput.h"
#include "tools/cups/JobOptions.h"
#include "velpra.hpp"

namespace velpra::cups {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// What the output function returns when a write fails; never a converter code.
constexpr int32_t kWriteFailed = 1;

// Lines for the print system, one message per line; dropped is taken off
// the lines that begin with it.
void Report(std::string_view prefix, std::string_view text, std::string_view dropped = {}) {
    // The lines are gathered first and handed over in one write. With the prefix "ERROR: " and
    // "velpra: " dropped, "velpra: a\nb" becomes "ERROR: a\nERROR: b\n". An empty line keeps its
    // newline but gets no prefix, and a last line without a newline gains one.
    std::string lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!dropped.empty() && line.starts_with(dropped)) line.remove_prefix(dropped.size());
        if (!line.empty()) lines.append(prefix).append(line);
        lines += '\n';
        start = end + 1;
    }
    cli::WriteAll(cli::StandardError(), reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

void Info(const std::string& text) { Report("INFO: ", text); }
void Error(const std::string& text) { Report("ERROR: ", text); }
void Debug(const std::string& text) { Report("DEBUG: ", text); }

// The converter's account of a failed call, its lines as errors without the
// tool's own prefix.
void ErrorInLibrary(const std::string& what, int32_t result, const Converter& converter) {
    Report("ERROR: ", cli::DescribeLibraryError(what, result, converter.FirstError()), "velpra: ");
}

std::string PagesText(uint64_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// A width of 0 stands for no chosen sheet. Adding 0.5 before the cast rounds to whole points, so
// 595.28 x 841.89 reads 595x842. Expand is tested before shrink because both can be set.
std::string SettingsText(const FilterSettings& settings) {
    const MediaOptions& media = settings.media;
    std::string text = "sheet ";
    text += media.width > 0 ? std::to_string(static_cast<int>(media.width + 0.5f)) + "x" +
                                  std::to_string(static_cast<int>(media.height + 0.5f))
                            : "of each page's size";
    text += media.expand ? ", fit to page" : media.shrink ? ", shrink to fit" : ", no scaling";
    text += !media.duplex ? ", one-sided" : media.tumble ? ", two-sided short edge" : ", two-sided long edge";
    text += ", " + std::to_string(settings.copies) + (settings.copies == 1 ? " copy" : " copies");
    return text;
}

}  // namespace

int RunFilter(std::span<char*> args, const std::string& codecDirectory) {
    if (args.size() != 5 && args.size() != 6) {
        Error("usage: velpra job user title copies options [file]");
        return kFailure;
    }
    FilterSettings settings;
    const std::vector<JobOption> options = ParseJobOptions(args[4]);
    if (const std::string error = ReadFilterSettings(options, args[3], settings); !error.empty()) {
        Error(error);
        return kFailure;
    }
    Debug("job " + std::string(args[0]).substr(0, 32) + ": " + SettingsText(settings));

    // Declared ahead of the converter, so it is destroyed after it and the copy stays on disk
    // while the converter exists.
    cli::TemporaryInput stdinCopy;
    std::string inputPath;
    if (args.size() == 6) {
        inputPath = args[5];
        // A device or pipe is left to the converter, which refuses it,
        // rather than opened here, where it may block.
        const cli::PathKind kind = cli::KindOfPath(inputPath);
        // A directory gets its error here without being opened. A missing path is still opened, to
        // obtain the system's own reason.
        int error = kind == cli::PathKind::kDirectory ? EISDIR : 0;
        if (kind == cli::PathKind::kMissing || kind == cli::PathKind::kRegular) {
            const int fd = cli::OpenForReading(inputPath, error);
            if (fd >= 0) cli::CloseFile(fd);
        }
        if (error != 0) {
            Error("cannot open the document '" + inputPath + "': " + cli::SystemErrorText(error));
            return kFailure;
        }
    } else {
        if (const std::string error = stdinCopy.CopyFrom(cli::StandardInput()); !error.empty()) {
            Error(error);
            return kFailure;
        }
        inputPath = stdinCopy.path();
    }

    // Has to come before the first write, so that a reader that went away shows up as a writer
    // error with a message.
    cli::IgnoreBrokenPipeSignal();
    // The converter's output callback refers to this object. Locals are destroyed in reverse
    // order, so the writer must stay declared before the converter.
    cli::OutputWriter writer(cli::StandardOutput());
    auto writeFailure = [&]() {
        Error("cannot write standard output: " + cli::SystemErrorText(writer.error()));
        return kFailure;
    };
    Converter converter({.codecDirectory = codecDirectory});
    if (const int32_t status = converter.Status(); status != 0) {
        ErrorInLibrary("cannot load the codec module from " + codecDirectory, status, converter);
        return kFailure;
    }

    OpenOptions openOptions;
    openOptions.tolerant = true;
    openOptions.standalone = true;
    openOptions.media = settings.media;
    std::vector<PageRun> runs;
    std::string selectionError;
    // The selection needs the page count, which is known only once the document is being opened.
    // The result is kept in runs as well, so the loop below writes the same pages the converter
    // was given.
    openOptions.selectPages = [&](uint32_t pageCount) {
        runs = PagesToWrite(settings, pageCount, selectionError);
        return runs;
    };
    const int32_t opened = converter.Open(
        inputPath,
        [&writer](const uint8_t* bytes, uint32_t length) -> int32_t {
            return writer.Write(bytes, length) ? 0 : kWriteFailed;
        },
        openOptions);
    // Tested before the open result: the callback answers a failed write with kWriteFailed, which
    // should be reported as an output error and not as a bad document.
    if (writer.failed()) return writeFailure();
    // After a failure nothing more reaches the printer, not even a trailer.
    if (opened != 0) {
        writer.Stop();
        ErrorInLibrary("cannot open the document", opened, converter);
        return kFailure;
    }
    const uint32_t pageCount = converter.PageCount();
    // Comes before the test for empty runs, because a document without pages selects none either
    // and would be blamed on the page options.
    if (pageCount == 0) {
        writer.Stop();
        if (const int32_t code = converter.FirstError().code; code != 0) {
            ErrorInLibrary("the document has no pages", code, converter);
        } else {
            Error("the document has no pages");
        }
        return kFailure;
    }
    if (runs.empty()) {
        writer.Stop();
        Error(selectionError);
        return kFailure;
    }
    // The runs already repeat for the copies: pages 1-3 twice give 6, and 6 / 2 copies is the 3
    // shown as converted. The count is 64-bit because pages times copies can pass 32 bits.
    // ReadFilterSettings guarantees at least one copy, so the division holds.
    uint64_t total = 0;
    for (const PageRun& run : runs) total += uint64_t{run.last} - run.first + 1;
    Info("converting " + PagesText(total / settings.copies) + " of " + PagesText(pageCount) +
         (settings.copies == 1 ? "" : ", " + std::to_string(settings.copies) + " copies"));

    const int32_t setup = converter.WriteGlobalResources();
    if (writer.failed()) return writeFailure();
    if (setup != 0) {
        writer.Stop();
        ErrorInLibrary("cannot write the document's resources", setup, converter);
        return kFailure;
    }

    uint64_t done = 0;
    uint64_t failed = 0;
    for (const PageRun& run : runs) {
        for (uint32_t page = run.first; page <= run.last; ++page) {
            // The counter moves before the write, so it includes pages that then fail.
            Info("printing page " + std::to_string(page) + " (" + std::to_string(++done) + " of " +
                 std::to_string(total) + ")");
            const int32_t result = converter.WritePage(page);
            if (writer.failed()) return writeFailure();
            // A failed page is closed by the converter: the pages after it
            // print as they are.
            if (result != 0) {
                ++failed;
                ErrorInLibrary("cannot write page " + std::to_string(page), result, converter);
            } else if (const ErrorRecord problem = converter.PageProblem(); problem.code != 0) {
                Debug("page " + std::to_string(page) + ": damaged content skipped: error " +
                      std::to_string(problem.code) + (problem.message.empty() ? "" : " (" + problem.message + ")"));
            }
            // Leaving here avoids the increment, which at the largest 32-bit number would wrap to
            // 0 and keep the loop condition true.
            if (page == run.last) break;  // run.last may be the largest page number
        }
    }
    converter.Close();
    // Flushing after Close covers output still buffered by then, and is the last point where a
    // failed write can change the exit status.
    if (!writer.Flush()) return writeFailure();
    // One failed page is enough for a failure status, even though the rest went out.
    if (failed != 0) {
        Error(PagesText(failed) + " of " + PagesText(total) + " could not be written; the others are printed");
        return kFailure;
    }
    Info("converted " + PagesText(total));
    return kSuccess;
}

}  // namespace velpra::cups
