#pragma once
// Chooses the document password: --password, else --password-file, else the
// VELPRA_PASSWORD environment variable.
#include <optional>
#include <string>

#include "velpra.h"

namespace velpra::cli {

constexpr size_t kMaxPasswordBytes = sizeof(PasswordRecord::bytes);

// A password record that wipes its bytes when it goes away.
class Password {
public:
    Password();
    ~Password();
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // Takes text as the password; false (and nothing kept) when it is too long.
    bool Assign(const std::string& text);
    bool empty() const { return record_.count == 0; }
    // The record for the library, or null when there is no password.
    const PasswordRecord* record() const { return empty() ? nullptr : &record_; }

private:
    PasswordRecord record_;
};

// Fills password from the options or the environment. Returns "" or the
// reason the password cannot be used. A password file's first line counts,
// without its line end.
std::string ResolvePassword(const std::optional<std::string>& argument,
                            const std::optional<std::string>& file, const char* environment,
                            Password& password);

} // namespace velpra::cli
