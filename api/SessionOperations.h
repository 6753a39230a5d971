#pragma once
// The steps of a session, shared by the C interface (one current session)
// and the C++ interface (one session per Converter): open a file, write its
// parts, close it, end the session. Each step catches nothing: the callers
// are the barrier.
#include <cstdint>
#include <span>
#include <string>

#include "api/PsDocumentWriter.h"
#include "base/Status.h"
#include "pdf/Document.h"
#include "velpra.h"

namespace velpra {

class Session;

// Loads the codec module from directory (its file name appended unchanged)
// and enters the fixed names. 0, -4089 or -4078 (recorded).
Status StartSession(Session& session, const std::string& directory);

// Completes any open file (trailer written), then opens path writing to
// output: header and prolog. On any failure, opening or writing, the session
// is left without a file.
// How a file is opened beyond its path.
struct FileOpenSettings {
    std::span<const uint8_t> password;  // empty for none
    bool tolerant = false;              // Document::tolerant
    bool flatten = true;                // Document::flatten
    uint32_t flattenDpi = 300;          // Document::flattenDpi
    uint32_t languageLevel = 3;         // Document::languageLevel
    DocumentFrame frame;                // what the document's header is told of its use
};
Status OpenSessionFile(Session& session, const char* path, OutputSinkFunction output,
                       const FileOpenSettings& settings = {});

// Closes the open file, writing its trailer only when writeTrailer.
void CloseSessionFile(Session& session, bool writeTrailer);

uint32_t SessionPageCount(const Session& session);
Status WriteSessionGlobalResources(Session& session);
Status WriteSessionPage(Session& session, uint32_t pageNumber);

// Closes the open file without trailer and empties the session's tables.
void StopSession(Session& session);

// One call of the host's into a session, for as long as it runs. A call
// made while another runs on the same session (the host's output calling
// back into the library) does not enter: it must change nothing, since the
// running call is using what it would free or rewrite.
class SessionCall {
public:
    explicit SessionCall(Session& session);
    SessionCall(const SessionCall&) = delete;
    SessionCall& operator=(const SessionCall&) = delete;
    ~SessionCall();
    bool Entered() const { return session_ != nullptr; }

private:
    Session* session_;
};

// A failure that escaped as an exception, recorded on session: -4088 for
// memory, -4087 otherwise.
Status RecordEscapedFailure(Session& session, bool memory);

}  // namespace velpra
