#pragma once
// Chooses the document password: --password, else --password-file, else the
// VELPRA_PASSWORD environment variable.
#include <cstddef>
#include <optional>
#include <string>

#include "velpra.hpp"

namespace velpra::cli {

// The longest password the converter's OpenOptions take. Documents use
// fewer bytes (32 for RC4 and AES-128, 127 for AES-256); the converter cuts.
constexpr size_t kMaxPasswordBytes = 1024;

// The password, kept in the options the converter opens the document with,
// wiped when replaced or gone. Its storage is reserved once, so a new text
// never leaves a copy of the old one behind.
class Password {
public:
    Password();
    ~Password();
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // Takes text as the password; false (and nothing kept) when it is too long.
    bool Assign(const std::string& text);
    bool empty() const { return options_.password.empty(); }
    // "" when there is no password.
    const std::string& text() const { return options_.password; }
    const OpenOptions& openOptions() const { return options_; }
    // The other settings the document is opened with travel along.
    void SetTolerant(bool tolerant) { options_.tolerant = tolerant; }

private:
    void Wipe();

    OpenOptions options_;
};

// Fills password from the options or the environment. Returns "" or the
// reason the password cannot be used. A password file's first line counts,
// without its line end.
std::string ResolvePassword(const std::optional<std::string>& argument,
                            const std::optional<std::string>& file, const char* environment,
                            Password& password);

} // namespace velpra::cli
