// POSIX implementation of the tool's platform layer.
#include "tools/cli/Platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace velpra::cli {

const char* const kCodecModuleFileName = "libducto.so";
const char* const kFlattenModuleFileName = "libvelpra-flatten.so";
const char kPathSeparator = '/';

int StandardInput() { return STDIN_FILENO; }
int StandardOutput() { return STDOUT_FILENO; }
int StandardError() { return STDERR_FILENO; }

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int WriteAll(int fd, const uint8_t* data, size_t length) {
    // Each pass moves past what write accepted: if 3000 of 8192 bytes go out, the next call gets
    // the remaining 5192.
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

long ReadSome(int fd, uint8_t* data, size_t length, int& error) {
    for (;;) {
        const ssize_t got = read(fd, data, length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
        }
        return static_cast<long>(got);
    }
}

int CreateOutputFile(const std::string& path, int& error) {
    // The process's umask narrows 0666, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
    }
    return fd;
}

int OpenForReading(const std::string& path, int& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    }
    return fd;
}

int CloseFile(int fd) {
    // After EINTR the descriptor is gone on Linux; retrying could close another one.
    if (close(fd) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    // Follows symbolic links, so a link is judged by its target. A failed stat of whatever cause,
    // a folder that may not be searched included, counts as missing.
    if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
    if (S_ISREG(info.st_mode)) return PathKind::kRegular;
    return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

int CreateFileBeside(const std::string& path, std::string& temporary, int& error) {
    const size_t slash = path.rfind('/');
    // The slash stays with the folder. A path without one gives an empty folder, so the file lands
    // in the current directory, as path itself would. Sharing the folder lets the later rename
    // stay within one file system.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A short prefix of the name keeps the pattern within the name limit.
    std::string pattern = folder + "." + base.substr(0, 64) + ".velpra-XXXXXX";
    // Replaces the six X characters in place, so pattern holds the real name afterwards;
    // "/tmp/out.ps" gives "/tmp/.out.ps.velpra-" and six generated characters.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    temporary = pattern;
    return fd;
}

int ReplaceWithFile(const std::string& temporary, const std::string& path) {
    struct stat info {};
    mode_t mode;
    if (stat(path.c_str(), &info) == 0) {
        // Keeps the permission, set-id and sticky bits and drops the file type, which chmod does
        // not take.
        mode = info.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. Another thread
        // creating a file in between would do so without a mask. With a mask of 022 the mode
        // becomes 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The temporary file starts out readable by its owner only, hence the chmod. It comes before
    // the rename, so path never shows the new content with the wrong permissions, and if it fails
    // path stays untouched.
    if (chmod(temporary.c_str(), mode) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        return errno;
    }
    return 0;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    // Device and inode together identify a file, so hard links and symbolic links to it count as
    // the same. A path that cannot be examined makes the answer false.
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int CreatePrivateTemporaryFile(std::string& path, int& error) {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset, which also guarantees that back() below has a character
    // to look at.
    if (folder == nullptr || folder[0] == '\0') {
        folder = "/tmp";
    }
    std::string pattern = folder;
    if (pattern.back() != '/') {
        pattern += '/';
    }
    pattern += "velpra-XXXXXX";
    // mkstemp creates the file with mode 0600 and O_EXCL.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = errno;
        return -1;
    }
    path = pattern;
    return fd;
}

namespace {

constexpr int kCleanupSlots = 2;
// Plain buffers: the signal handler may only use async-signal-safe calls.
char g_cleanupPaths[kCleanupSlots][PATH_MAX];
// One flag per slot tells the signal handler whether the path beside it is complete and wanted.
volatile sig_atomic_t g_cleanupSet[kCleanupSlots];
bool g_handlersInstalled = false;

void RemoveCleanupFilesAndDie(int signalNumber) {
    for (int slot = 0; slot < kCleanupSlots; ++slot) {
        if (g_cleanupSet[slot] != 0) {
            unlink(g_cleanupPaths[slot]);
        }
    }
    // Restoring the default action and raising the signal again makes the process end by that
    // signal, so its parent sees an interruption and not a normal exit.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallCleanupHandlers() {
    if (g_handlersInstalled) {
        return;
    }
    g_handlersInstalled = true;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemoveCleanupFilesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

void SetCleanupPath(int slot, const std::string& path) {
    // A path that does not fit the buffer with its terminating zero is not registered, so a signal
    // leaves that file behind.
    if (slot < 0 || slot >= kCleanupSlots || path.size() >= PATH_MAX) {
        return;
    }
    InstallCleanupHandlers();
    // The flag is down while the bytes change and goes up last, so that the handler does not
    // unlink a half-copied path.
    g_cleanupSet[slot] = 0;
    std::memcpy(g_cleanupPaths[slot], path.c_str(), path.size() + 1);
    g_cleanupSet[slot] = 1;
}

void ClearCleanupPath(int slot) {
    if (slot >= 0 && slot < kCleanupSlots) {
        // The path text stays in the buffer; only the flag counts. Call this once the file is
        // finished or already removed, or a later signal would delete whatever bears that name.
        g_cleanupSet[slot] = 0;
    }
}

void IgnoreBrokenPipeSignal() { signal(SIGPIPE, SIG_IGN); }

std::string ExecutableDirectory() {
    // On Linux this link leads to the running program. If it cannot be resolved the text is empty,
    // no slash is found and the result is "". Otherwise "/opt/bin/velpra" becomes "/opt/bin/".
    std::string directory = CanonicalPath("/proc/self/exe");
    const size_t slash = directory.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    directory.resize(slash + 1);
    return directory;
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return {};
    }
    return resolved;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

void ScrubMemory(void* data, size_t length) {
    // Volatile keeps the compiler from dropping the writes as useless when the memory is not read
    // again.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = 0;
    }
}

} // namespace velpra::cli
