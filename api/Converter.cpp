// The C++ interface: one Session per Converter, driven by the session's steps.
// Nothing here is shared between converters.
#include <cstring>
#include <new>

#include "api/FileJob.h"
#include "api/Session.h"
#include "api/SessionOperations.h"
#include "velpra.hpp"

namespace velpra {

// Pairs the session with the result of starting it. The status is set once, in the constructor,
// and Open checks it before it touches the session.
struct Converter::State {
    Session session;
    int32_t status = 0;
};

// Runs step on the converter's session; an exception becomes a recorded code.
template <typename Step>
static Status Guarded(Session& session, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        // This handler must stand before the general one, which would also take bad_alloc and lose
        // the flag that tells running out of memory from other failures.
        return RecordEscapedFailure(session, true);
    } catch (...) {
        return RecordEscapedFailure(session, false);
    }
}

Converter::Converter(const ConverterOptions& options) : state_(std::make_unique<State>()) {
    // A failed start does not throw out of the constructor: its code is kept, and the caller finds
    // it through Status or as the result of Open.
    state_->status = Guarded(state_->session, [&] { return StartSession(state_->session, options.codecDirectory); });
}

Converter::~Converter() {
    try {
        StopSession(state_->session);
    } catch (...) {
        // A destructor must not let an exception out, so when stopping fails the file job is just
        // dropped.
        state_->session.fileJob.reset();
    }
}

int32_t Converter::Status() const { return state_->status; }

int32_t Converter::Open(const std::string& path, OutputFunction output, const OpenOptions& options) {
    if (state_->status != 0) {
        return state_->status;
    }
    SessionCall call(state_->session);
    if (!call.Entered()) return -1;
    return Guarded(state_->session, [&]() -> int32_t {
        // An overlong password is refused before the path is used. The C interface differs here:
        // it cuts the length to its record's size.
        if (options.password.size() > kMaxPasswordBytes) {
            CloseSessionFile(state_->session, true);
            state_->session.errorInfo.Record(kErrPassword);
            return kErrPassword;
        }
        FileOpenSettings settings;
        // The length is passed with the bytes, so a zero byte inside the password does not end it.
        settings.password = {reinterpret_cast<const uint8_t*>(options.password.data()), options.password.size()};
        settings.tolerant = options.tolerant;
        settings.flatten = options.flatten;
        settings.flattenDpi = options.flattenDpi;
        settings.languageLevel = options.languageLevel;
        settings.frame.standalone = options.standalone;
        // An empty list means the pages are not known, and the header then counts the whole
        // document: 10 pages give %%Pages: 10.
        settings.frame.pagesKnown = !options.pages.empty();
        // Runs go on as given, and ChosenPages orders and clips them: 5..2 in a document of 3
        // pages becomes 2..3 and counts as 2 pages.
        for (const PageRun& run : options.pages) settings.frame.pages.emplace_back(run.first, run.last);
        const MediaOptions& media = options.media;
        // Set before the media because the next statement reads it: for EPS the media request is
        // turned off, so neither a page size nor duplex printing is asked of the device.
        settings.frame.eps = options.standalone && options.eps;
        settings.frame.media = {media.request && !settings.frame.eps, media.width, media.height, media.shrink,
                                media.expand, media.center, media.duplex, media.tumble};
        if (options.selectPages) {
            // The function refers to options, so it must not be called after Open returns. The
            // writer's Begin calls it once the page count is known, puts its runs in place of
            // pages, and then clears it.
            settings.frame.select = [&options](uint32_t pageCount) {
                std::vector<std::pair<uint32_t, uint32_t>> runs;
                for (const PageRun& run : options.selectPages(pageCount)) runs.emplace_back(run.first, run.last);
                return runs;
            };
        }
        return OpenSessionFile(state_->session, path.c_str(), std::move(output), settings);
    });
}

bool Converter::IsOpen() const { return state_->session.fileJob != nullptr; }

uint32_t Converter::PageCount() const { return SessionPageCount(state_->session); }

// Each call that translates content starts with no skipped problem.
static void ClearContentProblem(Session& session) {
    if (FileJob* file = session.fileJob.get()) {
        file->contentProblem.Clear();
    }
}

static ErrorRecord RecordOf(const ErrorInfo& info) {
    ErrorRecord record;
    record.code = info.code;
    record.message = info.message;
    record.fileOffset = info.fileOffset;
    // Copied by length, as the excerpt is raw input and may hold zero bytes.
    record.excerpt.assign(info.excerpt, info.excerpt + info.excerptLength);
    record.detail = info.detail;
    return record;
}

int32_t Converter::WriteGlobalResources() {
    SessionCall call(state_->session);
    if (!call.Entered()) return -1;
    ClearContentProblem(state_->session);
    return Guarded(state_->session, [&] { return WriteSessionGlobalResources(state_->session); });
}

int32_t Converter::WritePage(uint32_t pageNumber) {
    SessionCall call(state_->session);
    if (!call.Entered()) return -1;
    // Cleared before the page is written, so a caller who wants the previous page's PageProblem
    // must read it before this call.
    ClearContentProblem(state_->session);
    return Guarded(state_->session, [&] { return WriteSessionPage(state_->session, pageNumber); });
}

void Converter::Close() {
    SessionCall call(state_->session);
    if (!call.Entered()) return;
    (void)Guarded(state_->session, [&] {
        // The 0 is there only because Guarded returns what its step returns; Close drops the
        // result.
        CloseSessionFile(state_->session, true);
        return 0;
    });
}

bool Converter::CanFlatten() const { return state_->session.flattenLibrary.IsLoaded(); }

// The count lives in the file job and reads 0 once that is gone, so it must be read before Close.
uint32_t Converter::ApproximatedTransparencyPages() const {
    const FileJob* file = state_->session.fileJob.get();
    return file != nullptr ? file->transparencyApproximated : 0;
}

uint32_t Converter::CoarserFlattenedPages() const {
    const FileJob* file = state_->session.fileJob.get();
    return file != nullptr ? file->flattenedCoarser : 0;
}

ErrorRecord Converter::FirstError() const { return RecordOf(state_->session.errorInfo); }

// Unlike FirstError, which reads the session's record, this needs an open file and gives a default
// record without one.
ErrorRecord Converter::PageProblem() const {
    const FileJob* file = state_->session.fileJob.get();
    return file != nullptr ? RecordOf(file->contentProblem) : ErrorRecord{};
}

}  // namespace velpra
