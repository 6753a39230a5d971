/*
 * Picks one password source and moves its text into the Password object that also holds the
 * converter's open options. ResolvePassword gathers the text in a local string, lets Assign check
 * its length, and overwrites the local string on success and failure alike.
 */
#include "tools/cli/PasswordSource.h"

#include "tools/cli/Platform.h"

namespace velpra::cli {
namespace {

const std::string kTooLong = "the password is longer than " + std::to_string(kMaxPasswordBytes) +
                             " bytes, more than the converter takes";

// Reads the first line of path, at most limit bytes of it. Returns "" or an error.
std::string ReadFirstLine(const std::string& path, size_t limit, std::string& line) {
    int error = 0;
    const int fd = OpenForReading(path, error);
    if (fd < 0) {
        return "cannot read password file '" + path + "': " + SystemErrorText(error);
    }
    uint8_t chunk[256];
    bool ended = false;
    // The caller's limit is two above the longest password, so a line that stops the loop here is
    // still too long after its '\r' is removed and gets refused, not silently cut.
    while (!ended && line.size() <= limit) {
        const long got = ReadSome(fd, chunk, sizeof chunk, error);
        if (got < 0) {
            CloseFile(fd);
            ScrubMemory(chunk, sizeof chunk);
            return "cannot read password file '" + path + "': " + SystemErrorText(error);
        }
        if (got == 0) {
            break;
        }
        for (long i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                ended = true;
                break;
            }
            line.push_back(static_cast<char>(chunk[i]));
        }
    }
    CloseFile(fd);
    ScrubMemory(chunk, sizeof chunk);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return {};
}

} // namespace

Password::Password() { options_.password.reserve(kMaxPasswordBytes); }

Password::~Password() { Wipe(); }

void Password::Wipe() {
    // Must come before clear, which sets the size to zero and would leave nothing to overwrite.
    ScrubMemory(options_.password.data(), options_.password.size());
    options_.password.clear();
}

bool Password::Assign(const std::string& text) {
    // Done before the length check, so a refused text leaves the password empty instead of keeping
    // the old one.
    Wipe();
    if (text.size() > kMaxPasswordBytes) {
        return false;
    }
    options_.password.assign(text);
    return true;
}

std::string ResolvePassword(const std::optional<std::string>& argument,
                            const std::optional<std::string>& file, const char* environment,
                            Password& password) {
    std::string text;
    std::string error;
    // Presence decides, not content: an empty argument still wins over the file and the
    // environment.
    if (argument) {
        text = *argument;
    } else if (file) {
        error = ReadFirstLine(*file, kMaxPasswordBytes + 2, text);
    } else if (environment != nullptr) {
        text = environment;
    }
    if (error.empty() && !password.Assign(text)) {
        error = kTooLong;
    }
    ScrubMemory(text.data(), text.size());
    return error;
}

} // namespace velpra::cli
