// Windows implementation of the tool's platform layer. File names are UTF-8
// (the program's manifest makes that the process code page) and are opened
// through the wide-character calls; descriptors are the C runtime's.
#include "tools/cli/Platform.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velpra::cli {

const char* const kCodecModuleFileName = "Ducto.dll";
// The flattening module is not built for Windows; the name is what the
// tool reports as missing.
const char* const kFlattenModuleFileName = "VelpraFlatten.dll";
const char kPathSeparator = '\\';

namespace {

std::wstring Wide(const std::string& text) {
    // The conversion call reports a length of zero as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    // The first call only measures. The length is passed explicitly, so the count covers no
    // terminating zero and the string has exactly the converted size; a failed conversion gives an
    // empty string.
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string text(static_cast<size_t>(count > 0 ? count : 0), '\0');
    if (count > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), count, nullptr,
                            nullptr);
    }
    return text;
}

// Binary mode on the standard streams: PostScript keeps its own line ends.
struct BinaryStandardStreams {
    // In text mode the runtime would write each '\n' as "\r\n" and alter binary data in both
    // directions.
    BinaryStandardStreams() {
        _setmode(0, _O_BINARY);
        _setmode(1, _O_BINARY);
        _setmode(2, _O_BINARY);
    }
};
// Constructed during static initialisation, so the modes are in place before main reads or writes
// anything.
const BinaryStandardStreams gBinaryStandardStreams;

}  // namespace

int StandardInput() { return 0; }
int StandardOutput() { return 1; }
int StandardError() { return 2; }

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

// The C runtime's calls are never interrupted; they take at most 2^31 - 1 bytes.
constexpr unsigned kMaxChunk = 0x40000000u;

int WriteAll(int fd, const uint8_t* data, size_t length) {
    // Requests above kMaxChunk are split: 3 GiB takes at least three calls. A short write just
    // moves done forward and the rest follows.
    for (size_t done = 0; done < length;) {
        const int written = _write(fd, data + done, static_cast<unsigned>(std::min<size_t>(length - done, kMaxChunk)));
        if (written < 0) {
            return errno;
        }
        done += static_cast<size_t>(written);
    }
    return 0;
}

long ReadSome(int fd, uint8_t* data, size_t length, int& error) {
    // May return fewer bytes than asked for, so callers have to loop until they get 0.
    const int got = _read(fd, data, static_cast<unsigned>(std::min<size_t>(length, kMaxChunk)));
    if (got < 0) {
        error = errno;
    }
    return got;
}

int CreateOutputFile(const std::string& path, int& error) {
    int fd = -1;
    // The call returns its error number directly, so error is also written on success, with 0.
    // Binary mode keeps line ends as given, and the descriptor is not inherited by child
    // processes.
    error = _wsopen_s(&fd, Wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
    return error == 0 ? fd : -1;
}

int OpenForReading(const std::string& path, int& error) {
    int fd = -1;
    error = _wsopen_s(&fd, Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
    return error == 0 ? fd : -1;
}

int CloseFile(int fd) { return _close(fd) != 0 ? errno : 0; }

bool IsRegularFile(int fd) {
    struct _stat64 info {};
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

PathKind KindOfPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // An attribute query that fails for another reason, such as denied access, is reported as
    // missing too.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? PathKind::kOther : PathKind::kRegular;
}

int CreateFileBeside(const std::string& path, std::string& temporary, int& error) {
    // Both separators are accepted, since Windows takes either in a path.
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // Process number and attempt make the name: process 4321 first tries
        // ".out.ps.velpra-4321-0" for out.ps, then the same with -1.
        const std::string candidate = folder + "." + base.substr(0, 64) + ".velpra-" +
                                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        int fd = -1;
        // _O_EXCL makes the call fail when the name is taken, so an existing file is never opened
        // or overwritten. Sharing is denied until the descriptor is closed.
        const errno_t opened = _wsopen_s(&fd, Wide(candidate).c_str(),
                                         _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
                                         _S_IREAD | _S_IWRITE);
        if (opened == 0) {
            temporary = candidate;
            return fd;
        }
        // Only a taken name is worth another attempt; a missing folder or denied access would fail
        // the same way each time.
        if (opened != EEXIST) {
            error = opened;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

int ReplaceWithFile(const std::string& temporary, const std::string& path) {
    // The temporary file's descriptor has to be closed first, because CreateFileBeside opens it
    // without sharing and the move fails while it is open.
    if (MoveFileExW(Wide(temporary).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        // Callers expect errno values, which Windows error codes are not, so all causes but denied
        // access are folded into EIO.
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    return 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::string first = CanonicalPath(a);
    const std::string second = CanonicalPath(b);
    // Compares the full path texts without regard to case, so "C:\Out.ps" and "c:\out.ps" match.
    // CanonicalPath gives "" for a path that does not exist, and the check on first keeps two
    // missing files from counting as equal.
    return !first.empty() && CompareStringOrdinal(Wide(first).c_str(), -1, Wide(second).c_str(), -1, TRUE) ==
                                 CSTR_EQUAL;
}

int CreatePrivateTemporaryFile(std::string& path, int& error) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A result above MAX_PATH is the size the call would have needed, with nothing usable in
    // folder.
    if (length == 0 || length > MAX_PATH) {
        error = ENOENT;
        return -1;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[MAX_PATH + 1];
        // With 0 as its number argument the call picks an unused name and creates the file, so
        // each failed attempt has to delete one before the next.
        if (GetTempFileNameW(folder, L"vel", 0, name) == 0) {
            error = EACCES;
            return -1;
        }
        // GetTempFileName created the file; open it again exclusively, for
        // this process only, and delete it if that fails.
        int fd = -1;
        // Can fail if another program opens the new file in the meantime; the loop then starts
        // over with a new name.
        if (_wsopen_s(&fd, name, _O_RDWR | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
                      _S_IREAD | _S_IWRITE) == 0) {
            path = Utf8(name);
            return fd;
        }
        DeleteFileW(name);
    }
    error = EEXIST;
    return -1;
}

namespace {

constexpr int kCleanupSlots = 2;
std::wstring gCleanupPaths[kCleanupSlots];
// Read by the handler's thread and written by the tool's own, hence volatile and separate from the
// path strings.
volatile LONG gCleanupSet[kCleanupSlots];
bool gHandlerInstalled = false;

// Runs on a thread of its own when the console is interrupted or closed.
BOOL WINAPI RemoveCleanupFiles(DWORD) {
    for (int slot = 0; slot < kCleanupSlots; ++slot) {
        if (gCleanupSet[slot] != 0) {
            DeleteFileW(gCleanupPaths[slot].c_str());
        }
    }
    // FALSE passes the event on to the next handler, in the end the system's default one, which
    // terminates the process.
    return FALSE;
}

}  // namespace

void SetCleanupPath(int slot, const std::string& path) {
    if (slot < 0 || slot >= kCleanupSlots) {
        return;
    }
    // Registered once, on first use, since each further registration would make the handler run
    // again for the same event.
    if (!gHandlerInstalled) {
        gHandlerInstalled = true;
        SetConsoleCtrlHandler(RemoveCleanupFiles, TRUE);
    }
    // Assigning the string may move its storage, so the flag is taken down first and raised only
    // when the new path is complete.
    gCleanupSet[slot] = 0;
    gCleanupPaths[slot] = Wide(path);
    gCleanupSet[slot] = 1;
}

void ClearCleanupPath(int slot) {
    if (slot >= 0 && slot < kCleanupSlots) {
        // Leaves the path string alone, so the handler's thread never meets a string being changed
        // by this call.
        gCleanupSet[slot] = 0;
    }
}

// Writes to a closed pipe fail with EPIPE or EINVAL here; there is no signal.
void IgnoreBrokenPipeSignal() {}

std::string ExecutableDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // A buffer that is too small gets a cut-off name and a length equal to its size, so only a
        // smaller length proves the name complete.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        // The size doubles from 260 up to 33280, which exceeds the longest path Windows supports;
        // if even that is full, the folder counts as unknown.
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    const size_t slash = buffer.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    buffer.resize(slash + 1);
    return Utf8(buffer);
}

std::string CanonicalPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    // The full-path call below works on text alone and would accept a file that is not there, so
    // existence is checked first.
    if (wide.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    // With no buffer the call returns the size needed including the terminating zero, while the
    // second call returns the length without it: "C:\b.ps" needs 8 and then yields 7.
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return {};
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    // A length not below the buffer size means the path grew between the calls, as when the
    // current directory changed, and full holds no usable result.
    if (written == 0 || written >= length) {
        return {};
    }
    full.resize(written);
    return Utf8(full);
}

std::string SystemErrorText(int error) { return std::strerror(error); }

// Unlike a plain memset, this call is not removed by the optimiser when the memory is not read
// afterwards.
void ScrubMemory(void* data, size_t length) { SecureZeroMemory(data, length); }

}  // namespace velpra::cli
