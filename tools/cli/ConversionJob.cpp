#include "tools/cli/ConversionJob.h"

#include <cstdlib>
#include <optional>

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
constexpr int kOutputCleanupSlot = 1;
// What the output function returns when a write fails; never a converter code.
constexpr int32_t kWriteFailed = 1;

// The output file or standard output; a file is removed unless kept.
class Output {
public:
    ~Output() {
        if (fd_ >= 0 && !isStandardOutput_) {
            CloseFile(fd_);
        }
        if (removeOnExit_) {
            RemoveFile(path_);
            ClearCleanupPath(kOutputCleanupSlot);
        }
    }
    std::string Open(const std::string& path) {
        path_ = path;
        if (path == "-") {
            isStandardOutput_ = true;
            fd_ = StandardOutput();
            return {};
        }
        int error = 0;
        fd_ = CreateOutputFile(path, error);
        if (fd_ < 0) {
            return "cannot create output file '" + path + "': " + SystemErrorText(error);
        }
        // Only a regular file is ours to remove; a device or pipe stays.
        removeOnExit_ = IsRegularFile(fd_);
        if (removeOnExit_) {
            SetCleanupPath(kOutputCleanupSlot, path_);
        }
        return {};
    }
    // Closes a finished file and keeps it. Returns 0 or the close error.
    int Keep() {
        int error = 0;
        if (!isStandardOutput_ && fd_ >= 0) {
            error = CloseFile(fd_);
            fd_ = -1;
        }
        if (error == 0) {
            removeOnExit_ = false;
            ClearCleanupPath(kOutputCleanupSlot);
        }
        return error;
    }
    int fd() const { return fd_; }
    std::string name() const { return isStandardOutput_ ? kStandardOutputName : "'" + path_ + "'"; }

private:
    inline static const std::string kStandardOutputName = "standard output";
    std::string path_;
    int fd_ = -1;
    bool isStandardOutput_ = false;
    bool removeOnExit_ = false;
};

} // namespace

void ConversionJob::Note(const std::string& text) const {
    if (!options_.quiet) {
        Fail(text);
    }
}

void ConversionJob::NoteTransparency(const Converter& converter) const {
    auto pages = [](uint32_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); };
    if (const uint32_t n = converter.ApproximatedTransparencyPages(); n > 0) {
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
    const std::string lines = DescribeLibraryError(what, result, converter.FirstError());
    WriteAll(StandardError(), reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

ExitStatus ConversionJob::Run() {
    Password password;
    const std::string passwordError = ResolvePassword(
        options_.password, options_.passwordFile, std::getenv("VELPRA_PASSWORD"), password);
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
    if (fromStandardInput) {
        const std::string error = stdinCopy.CopyFrom(StandardInput());
        if (!error.empty()) {
            Fail(error);
            return ExitStatus::kOpenFailed;
        }
        inputPath = stdinCopy.path();
    }
    const std::string inputName = fromStandardInput ? "standard input" : "'" + inputPath + "'";
    if (inputPath.size() > kMaxInputPathBytes) {
        Fail("input path is longer than " + std::to_string(kMaxInputPathBytes) + " bytes: " +
             inputName);
        return ExitStatus::kOpenFailed;
    }
    if (options_.output != "-" && SameFile(inputPath, options_.output)) {
        Fail("the output file would overwrite the input " + inputName);
        return ExitStatus::kUsage;
    }

    IgnoreBrokenPipeSignal();
    Output output;
    if (const std::string error = output.Open(options_.output); !error.empty()) {
        Fail(error);
        return ExitStatus::kOutputFailed;
    }
    OutputWriter writer(output.fd());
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

    OpenOptions openOptions = password.openOptions();
    openOptions.flatten = options_.flatten;
    openOptions.flattenDpi = options_.flattenDpi;
    result = converter.Open(inputPath, writeToOutput, openOptions);
    if (writer.failed()) {
        return writeFailure();
    }
    if (result != 0) {
        stopOutput();
        FailInLibrary("cannot open " + inputName, result, converter);
        return ExitStatus::kOpenFailed;
    }

    const uint32_t pageCount = converter.PageCount();
    std::string selectionError;
    std::optional<PageSelection> selection = options_.pages;
    if (selection) {
        if (!selection->FitsDocument(pageCount, selectionError)) {
            selection.reset();
        }
    } else {
        selection = PageSelection::FromSpan(options_.firstPage, options_.lastPage, pageCount,
                                            selectionError);
    }
    if (!selection) {
        stopOutput();
        Fail(selectionError);
        return ExitStatus::kUsage;
    }
    if (pageCount == 0) {
        Note("note: " + inputName + " has no pages");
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

    ProgressLine progress(StandardError(), !options_.quiet && IsTerminal(StandardError()),
                          selection->PageCount());
    uint64_t done = 0;
    uint32_t failedPage = 0;
    selection->ForEachPage([&](uint32_t page) {
        progress.Show(++done);
        result = converter.WritePage(page);
        if (result != 0 || writer.failed()) {
            failedPage = page;
            return false;
        }
        return true;
    });
    progress.Clear();
    if (writer.failed()) {
        return writeFailure();
    }
    if (failedPage != 0) {
        stopOutput();
        FailInLibrary("cannot write page " + std::to_string(failedPage) + " of " + inputName,
                      result, converter);
        return ExitStatus::kConvertFailed;
    }

    NoteTransparency(converter);
    converter.Close();
    if (!writer.Flush()) {
        return writeFailure();
    }
    if (const int error = output.Keep(); error != 0) {
        Fail("cannot write " + output.name() + ": " + SystemErrorText(error));
        return ExitStatus::kOutputFailed;
    }
    return ExitStatus::kSuccess;
}

} // namespace velpra::cli
