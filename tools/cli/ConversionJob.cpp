/*
 * Runs one conversion from start to finish: it resolves the password, checks the input, opens the
 * output, drives the converter and turns each outcome into an exit status. Bytes flow from the
 * converter through a callback into OutputWriter and on to the descriptor owned by Output. Because
 * a failed write also surfaces as a converter error, the writer is asked first after the
 * converter's writing steps. Regular files are built under a temporary name, and only Output::Keep
 * puts them in place, so an early return leaves the destination as it was. Messages go to standard
 * error.
 */
#include "tools/cli/ConversionJob.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "tools/cli/CodecDirectory.h"
#include "tools/cli/LibraryError.h"
#include "tools/cli/OutputWriter.h"
#include "tools/cli/PasswordSource.h"
#include "tools/cli/Platform.h"
#include "tools/cli/ProgressLine.h"
#include "tools/cli/TemporaryInput.h"
#include "velpra.hpp"

namespace velpra::cli {
namespace {

// Paths longer than this do not fit the converter's path field.
constexpr size_t kMaxInputPathBytes = 259;
// The slot under which the temporary output is registered for cleanup; setting and clearing must
// use the same number.
constexpr int kOutputCleanupSlot = 1;
// What the output function returns when a write fails; never a converter code.
constexpr int32_t kWriteFailed = 1;

// The output: standard output, a device or pipe written directly, or a file
// written under a temporary name beside it and renamed over it when kept, so
// that a failed run never truncates or removes what the path held before.
class Output {
public:
    // Runs on every early return of the job. A temporary name that is still set means the output
    // was not kept, so the file is closed, removed and taken out of its cleanup slot. Standard
    // output is not owned here and stays open.
    ~Output() {
        if (fd_ >= 0 && !isStandardOutput_) {
            CloseFile(fd_);
        }
        if (!temporary_.empty()) {
            RemoveFile(temporary_);
            ClearCleanupPath(kOutputCleanupSlot);
        }
    }
    // Returns an empty string on success, else a complete message. The message quotes the path as
    // the user gave it, even when a resolved target is what was opened.
    std::string Open(const std::string& path) {
        path_ = path;
        if (path == "-") {
            isStandardOutput_ = true;
            fd_ = StandardOutput();
            return {};
        }
        // The result replaces the file a symbolic link points to, not the link.
        std::string target = CanonicalPath(path);
        // Without a canonical form the path is used as given.
        if (target.empty()) target = path;
        int error = 0;
        switch (KindOfPath(target)) {
            case PathKind::kDirectory:
                return "cannot create output file '" + path + "': " + SystemErrorText(EISDIR);
            case PathKind::kOther:
                // A device or pipe cannot be replaced by a rename, so it is written directly.
                // temporary_ stays empty, which tells Keep and the destructor that there is
                // nothing to move or remove.
                fd_ = CreateOutputFile(target, error);
                break;
            case PathKind::kMissing:
            case PathKind::kRegular:
                // The temporary file sits in the target's own folder so that a rename can put it
                // in place. Its name is registered for cleanup as soon as the file exists.
                fd_ = CreateFileBeside(target, temporary_, error);
                if (fd_ >= 0) {
                    target_ = target;
                    SetCleanupPath(kOutputCleanupSlot, temporary_);
                }
                break;
        }
        if (fd_ < 0) {
            return "cannot create output file '" + path + "': " + SystemErrorText(error);
        }
        return {};
    }
    // Closes a finished output and puts it in place. Returns 0 or the error.
    int Keep() {
        int error = 0;
        if (!isStandardOutput_ && fd_ >= 0) {
            // Closing comes before the rename because a close can still report a write error, and
            // then the old file must survive. fd_ is reset whatever the result, so the destructor
            // does not close the descriptor a second time.
            error = CloseFile(fd_);
            fd_ = -1;
        }
        if (error == 0 && !temporary_.empty()) {
            error = ReplaceWithFile(temporary_, target_);
        }
        // After a failed close or rename temporary_ stays set, which leaves the removal to the
        // destructor.
        if (error == 0) {
            temporary_.clear();
            ClearCleanupPath(kOutputCleanupSlot);
        }
        return error;
    }
    int fd() const { return fd_; }
    std::string name() const { return isStandardOutput_ ? kStandardOutputName : "'" + path_ + "'"; }

private:
    inline static const std::string kStandardOutputName = "standard output";
    std::string path_;
    std::string target_;     // the file the temporary one replaces
    std::string temporary_;  // removed unless kept
    int fd_ = -1;
    bool isStandardOutput_ = false;
};

// The input's system-level problem (missing, unreadable, a folder), or "".
std::string InputProblem(const std::string& path) {
    // Opens the file only to obtain the system's own error text, then closes it again. A missing
    // path takes the same route, so its message also comes from the failed open.
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::kDirectory) {
        return SystemErrorText(EISDIR);
    }
    if (kind == PathKind::kOther) {
        return {};  // refused by the converter, without opening what may block
    }
    int error = 0;
    const int fd = OpenForReading(path, error);
    if (fd < 0) {
        return SystemErrorText(error);
    }
    CloseFile(fd);
    return {};
}

} // namespace

void ConversionJob::Note(const std::string& text) const {
    // Notes and warnings pass through here and are silenced by --quiet; errors call Fail directly
    // and are not.
    if (!options_.quiet) {
        Fail(text);
    }
}

void ConversionJob::NoteTransparency(const Converter& converter) const {
    auto pages = [](uint32_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); };
    if (const uint32_t n = converter.ApproximatedTransparencyPages(); n > 0) {
        // The first reason that applies is named: with --no-flatten a missing module is not
        // mentioned, since it would not have been used. The last text is left for runs where
        // flattening was on and the module available.
        const std::string reason = !options_.flatten         ? "flattening is off (--no-flatten)"
                             : !converter.CanFlatten() ? std::string("the flattening module ") +
                                                             kFlattenModuleFileName + " is not installed"
                                                       : "annotation appearances are painted opaque, and "
                                                         "areas the module could not render stay vector";
        Note("note: transparency on " + pages(n) + " was approximated: " + reason);
    }
    if (const uint32_t n = converter.CoarserFlattenedPages(); n > 0) {
        Note("note: transparency on " + pages(n) + " was flattened below " + std::to_string(options_.flattenDpi) +
             " dpi to stay within the memory budget");
    }
}

void ConversionJob::Fail(const std::string& text) const {
    const std::string line = "velpra: " + text + "\n";
    WriteAll(StandardError(), reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

void ConversionJob::FailInLibrary(const std::string& what, int32_t result,
                                  const Converter& converter) const {
    // The described text is written as returned, with no prefix or line end added, unlike in Fail.
    const std::string lines = DescribeLibraryError(what, result, converter.FirstError());
    WriteAll(StandardError(), reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

void ConversionJob::WarnOfSkippedContent(const std::string& where, const Converter& converter) const {
    const ErrorRecord problem = converter.PageProblem();
    // Code 0 means that nothing was skipped. The other parts are added only when present, so error
    // 12 with message "bad stream" at offset 4096 and no excerpt reads "error 12 (bad stream),
    // file offset 4096". An offset of 0 counts as absent.
    if (problem.code == 0) {
        return;
    }
    std::string text = "warning: " + where + ": damaged content skipped: error " + std::to_string(problem.code);
    if (!problem.message.empty()) {
        text += " (" + problem.message + ")";
    }
    if (problem.fileOffset != 0) {
        text += ", file offset " + std::to_string(problem.fileOffset);
    }
    if (!problem.excerpt.empty()) {
        text += ", excerpt \"" +
                EscapeExcerpt(problem.excerpt.data(), static_cast<uint32_t>(problem.excerpt.size())) + "\"";
    }
    Note(text);
}

// Meant to be called once per job: it wipes and drops the password in options_, so a second call
// would no longer find it.
ExitStatus ConversionJob::Run() {
    Password password;
    const std::string passwordError = ResolvePassword(
        options_.password, options_.passwordFile, std::getenv("VELPRA_PASSWORD"), password);
    // Done before the error check below, so the option's text is wiped on the failing path too.
    if (options_.password) {
        ScrubMemory(options_.password->data(), options_.password->size());
        options_.password.reset();
    }
    if (!passwordError.empty()) {
        Fail(passwordError);
        return ExitStatus::kUsage;
    }

    const std::string codecDirectory = options_.codecDirectory.value_or(DefaultCodecDirectory());

    TemporaryInput stdinCopy;
    std::string inputPath = options_.input;
    const bool fromStandardInput = inputPath == "-";
    // Standard input is first copied to a file, because the converter is given a path. stdinCopy
    // lives to the end of Run, as the file must stay available while pages are written.
    if (fromStandardInput) {
        const std::string error = stdinCopy.CopyFrom(StandardInput());
        if (!error.empty()) {
            Fail(error);
            return ExitStatus::kOpenFailed;
        }
        inputPath = stdinCopy.path();
    }
    const std::string inputName = fromStandardInput ? "standard input" : "'" + inputPath + "'";
    // A path of exactly 259 bytes still passes.
    if (inputPath.size() > kMaxInputPathBytes) {
        Fail("input path is longer than " + std::to_string(kMaxInputPathBytes) + " bytes: " +
             inputName);
        return ExitStatus::kOpenFailed;
    }
    if (const std::string problem = InputProblem(inputPath); !problem.empty()) {
        Fail("cannot open " + inputName + ": " + problem);
        return ExitStatus::kOpenFailed;
    }
    // Checked before the output is opened, since keeping the result would replace the document
    // being read.
    if (options_.output != "-" && SameFile(inputPath, options_.output)) {
        Fail("the output file would overwrite the input " + inputName);
        return ExitStatus::kUsage;
    }

    // By default a write to a closed pipe ends the process by signal. With the signal ignored the
    // write fails with an error instead, which is reported as an output failure. This has to
    // happen before the first write.
    IgnoreBrokenPipeSignal();
    Output output;
    if (const std::string error = output.Open(options_.output); !error.empty()) {
        Fail(error);
        return ExitStatus::kOutputFailed;
    }
    // Declared after output, so it is destroyed before output closes the descriptor it writes to.
    OutputWriter writer(output.fd());
    // Translates the writer's result into the converter's convention, where 0 means success.
    auto writeToOutput = [&writer](const uint8_t* bytes, uint32_t length) -> int32_t {
        return writer.Write(bytes, length) ? 0 : kWriteFailed;
    };

    auto writeFailure = [&]() {
        Fail("cannot write " + output.name() + ": " + SystemErrorText(writer.error()));
        return ExitStatus::kOutputFailed;
    };
    // After a failure: nothing further reaches the output, not even a trailer.
    auto stopOutput = [&]() { writer.Stop(); };

    // Declared after the writer, so that it is gone before the writer is; its
    // destructor closes a document left open without writing a trailer.
    Converter converter({.codecDirectory = codecDirectory});
    int32_t result = converter.Status();
    if (result != 0) {
        FailInLibrary("cannot load the codec module from " + codecDirectory, result, converter);
        return ExitStatus::kOpenFailed;
    }

    password.SetTolerant(!options_.strict);
    // The options start from what the password object supplies, and the command line settings are
    // laid over them.
    OpenOptions openOptions = password.openOptions();
    openOptions.flatten = options_.flatten;
    openOptions.flattenDpi = options_.flattenDpi;
    openOptions.standalone = true;
    openOptions.eps = options_.eps;
    openOptions.languageLevel = options_.languageLevel;
    openOptions.media.request = true;
    // Without --paper the width and height keep their defaults, and each page asks for its own
    // size.
    if (options_.paper) {
        openOptions.media.width = options_.paper->first;
        openOptions.media.height = options_.paper->second;
    }
    openOptions.media.shrink = !options_.noShrink;
    openOptions.media.expand = options_.expand;
    openOptions.media.center = !options_.noCenter;
    openOptions.media.duplex = options_.duplex;
    // The pages are chosen once the page count is known and before the
    // header is written, so that the header counts the pages written.
    std::string selectionError;
    std::optional<PageSelection> selection;
    // Runs inside Open and works on locals of Run by reference, so selection and selectionError
    // carry its outcome past that call. A choice that does not fit the document leaves selection
    // empty and returns no runs; the message is reported after Open.
    openOptions.selectPages = [&](uint32_t pageCount) {
        selection = options_.pages;
        if (selection) {
            if (!selection->FitsDocument(pageCount, selectionError)) {
                selection.reset();
            }
        } else {
            selection = PageSelection::FromSpan(options_.firstPage, options_.lastPage, pageCount,
                                                selectionError);
        }
        std::vector<PageRun> runs;
        if (selection) {
            for (const PageRange& range : selection->ranges()) {
                runs.push_back({range.first, range.last});
            }
        }
        return runs;
    };
    result = converter.Open(inputPath, writeToOutput, openOptions);
    // Asked before result: an output that cannot be written would otherwise be blamed on the input
    // file.
    if (writer.failed()) {
        return writeFailure();
    }
    if (result != 0) {
        stopOutput();
        FailInLibrary("cannot open " + inputName, result, converter);
        return ExitStatus::kOpenFailed;
    }

    const uint32_t pageCount = converter.PageCount();
    // Tested before the selection, so that an empty document gives the status for an unusable
    // input and not a usage error about page numbers.
    if (pageCount == 0) {
        // A document without pages prints nothing: not a success.
        stopOutput();
        const std::string what = inputName + " has no pages: nothing to convert";
        if (const int32_t code = converter.FirstError().code; code != 0) {
            FailInLibrary(what, code, converter);  // what the reading met, if anything
        } else {
            Fail(what);
        }
        return ExitStatus::kOpenFailed;
    }
    if (!selection) {
        stopOutput();
        Fail(selectionError);
        return ExitStatus::kUsage;
    }
    if (options_.eps && selection->PageCount() != 1) {
        stopOutput();
        Fail("--eps writes one page, but " + std::to_string(selection->PageCount()) +
             " pages are chosen: choose one with -f, -l or --pages");
        return ExitStatus::kUsage;
    }

    result = converter.WriteGlobalResources();
    if (writer.failed()) {
        return writeFailure();
    }
    if (result != 0) {
        stopOutput();
        FailInLibrary("cannot write the document resources of " + inputName, result, converter);
        return ExitStatus::kConvertFailed;
    }
    WarnOfSkippedContent("document set-up", converter);

    ProgressLine progress(StandardError(), !options_.quiet && IsTerminal(StandardError()),
                          selection->PageCount());
    // Counts visits, not distinct pages: a repeated or failed page advances it as well.
    uint64_t done = 0;
    // Pages written more than once are reported once.
    std::set<uint32_t> failedPages;
    std::set<uint32_t> warnedPages;
    bool stopped = false;
    selection->ForEachPage([&](uint32_t page) {
        progress.Show(++done);
        const int32_t pageResult = converter.WritePage(page);
        // Returning false ends the walk. stopped stays false here, so the check after the loop
        // reports a write failure and not a failed page.
        if (writer.failed()) {
            return false;
        }
        const std::string where = "page " + std::to_string(page) + " of " + inputName;
        if (pageResult != 0) {
            progress.Clear();
            // insert reports whether the page is new. With --pages 3,3 a damaged page 3 is tried
            // twice but described once.
            if (failedPages.insert(page).second) {
                FailInLibrary("cannot write " + where, pageResult, converter);
            }
            // The converter closes a failed page, so the pages after it
            // stand on their own.
            stopped = options_.stopOnError;
            return !stopped;
        }
        if (converter.PageProblem().code != 0 && warnedPages.insert(page).second) {
            progress.Clear();
            WarnOfSkippedContent(where, converter);
        }
        return true;
    });
    progress.Clear();
    if (writer.failed()) {
        return writeFailure();
    }
    if (stopped) {
        // Returning without Keep means a regular output file is not put in place, even though
        // earlier pages were written.
        stopOutput();
        return ExitStatus::kConvertFailed;
    }

    // The order matters from here on: the counts are read while the converter is open, Close ends
    // the document through the writer, Flush pushes out what is still held, and only then may Keep
    // close and rename the file.
    NoteTransparency(converter);
    converter.Close();
    if (!writer.Flush()) {
        return writeFailure();
    }
    if (const int error = output.Keep(); error != 0) {
        Fail("cannot write " + output.name() + ": " + SystemErrorText(error));
        return ExitStatus::kOutputFailed;
    }
    // Reached after Keep, so the good pages are in place although the status reports a failure.
    // The set is sorted and free of repeats: failures on pages 7, 3 and 3 read "2 pages of 'a.pdf'
    // failed (3, 7)".
    if (!failedPages.empty()) {
        std::string list;
        for (uint32_t page : failedPages) {
            list += (list.empty() ? "" : ", ") + std::to_string(page);
        }
        Fail(std::to_string(failedPages.size()) + (failedPages.size() == 1 ? " page" : " pages") +
             " of " + inputName + " failed (" + list + "); the other pages are in " + output.name());
        return ExitStatus::kConvertFailed;
    }
    return ExitStatus::kSuccess;
}

} // namespace velpra::cli
