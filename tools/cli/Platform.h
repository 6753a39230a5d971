#pragma once
// The few operating-system services the tool needs, behind one interface so
// that another system only has to supply its own Platform_<system>.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

namespace velpra::cli {

// File name of the codec module the converter loads from its module directory.
extern const char* const kCodecModuleFileName;
extern const char* const kFlattenModuleFileName;
// Separator the converter expects at the end of the module directory text.
extern const char kPathSeparator;

int StandardInput();
int StandardOutput();
int StandardError();
bool IsTerminal(int fd);

// Writes every byte, retrying after interruptions and short writes.
// Returns 0 or the system error number.
int WriteAll(int fd, const uint8_t* data, size_t length);
// Reads up to length bytes; returns the count, 0 at the end, -1 with error set.
long ReadSome(int fd, uint8_t* data, size_t length, int& error);

// Creates or truncates path for writing. Returns the descriptor or -1 with error set.
int CreateOutputFile(const std::string& path, int& error);
int OpenForReading(const std::string& path, int& error);
// Closes fd; returns 0 or the system error number reported by the close.
int CloseFile(int fd);
bool IsRegularFile(int fd);
// What a path names: nothing, a regular file, a folder or something else (a
// device, a pipe).
enum class PathKind { kMissing, kRegular, kDirectory, kOther };
PathKind KindOfPath(const std::string& path);
// Creates a new, empty file beside path (in its folder), for a result that
// replaces path only once it is complete. Returns the descriptor and sets
// temporary, or -1 with error set.
int CreateFileBeside(const std::string& path, std::string& temporary, int& error);
// Gives temporary the permissions a file created at path would have (those
// of the file there now, if any) and renames it over path. Returns 0 or the
// system error number.
int ReplaceWithFile(const std::string& temporary, const std::string& path);
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);
// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// Creates a new, empty file only the user can read, in the system's temporary
// folder. Returns the descriptor and sets path, or -1 with error set.
int CreatePrivateTemporaryFile(std::string& path, int& error);

// Files removed if the process is ended by an interrupt or termination signal.
// Slot 0 is the temporary input copy, slot 1 the partial output file.
void SetCleanupPath(int slot, const std::string& path);
void ClearCleanupPath(int slot);

// A broken pipe must show up as a write error, not end the process.
void IgnoreBrokenPipeSignal();

// Folder of the running program, symbolic links resolved, with a trailing
// separator; "" if unknown.
std::string ExecutableDirectory();
// path with symbolic links and "." or ".." resolved, or "" when it does not exist.
std::string CanonicalPath(const std::string& path);

std::string SystemErrorText(int error);

// Overwrites text so that it is gone from memory and process listings.
void ScrubMemory(void* data, size_t length);

} // namespace velpra::cli
