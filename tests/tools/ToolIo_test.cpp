// The tool's file handling: password sources, buffered output, the copy of
// standard input, where the codec module is looked for and how converter
// errors are shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/cli/CodecDirectory.h"
#include "tools/cli/LibraryError.h"
#include "tools/cli/OutputWriter.h"
#include "tools/cli/PasswordSource.h"
#include "tools/cli/Platform.h"
#include "tools/cli/TemporaryInput.h"

namespace velpra::cli {
namespace {

// A fresh folder in /tmp, removed with its files afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velpra-tool-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    // The name may contain subfolders, which must exist already. The temporary stream is closed at
    // the end of its statement, so the content is in the file before the path is returned. Binary
    // mode keeps line endings as given.
    std::string File(const std::string& name, const std::string& content) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads until end of file or an error, which look the same to the caller. On a pipe it returns
// only after every write end is closed.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

// One Password object serves all the calls, so each check also shows that the earlier value was
// replaced. From a file only the first line counts, without its CR LF.
TEST(PasswordSource, TakesArgumentThenFileThenEnvironment) {
    ScratchFolder folder;
    const std::string file = folder.File("pw", "from file\r\nsecond line\n");
    Password password;
    EXPECT_EQ(ResolvePassword(std::string("arg"), {}, "env", password), "");
    EXPECT_EQ(password.text(), "arg");
    EXPECT_EQ(ResolvePassword({}, file, "env", password), "");
    EXPECT_EQ(password.text(), "from file");
    EXPECT_EQ(ResolvePassword({}, {}, "env", password), "");
    EXPECT_EQ(password.text(), "env");
    EXPECT_EQ(ResolvePassword({}, {}, nullptr, password), "");
    EXPECT_TRUE(password.empty());
    // An argument that is present but empty still outranks the environment, so the result is no
    // password and not "env".
    EXPECT_EQ(ResolvePassword(std::string(""), {}, "env", password), "");
    EXPECT_TRUE(password.empty()) << "an empty password is no password";
    EXPECT_EQ(ResolvePassword(std::string("again"), {}, nullptr, password), "");
    EXPECT_EQ(password.openOptions().password, "again") << "the converter gets what was resolved";
}

TEST(PasswordSource, KeepsUpTo1024BytesAndRefusesMore) {
    ScratchFolder folder;
    const std::string longest(1024, 'p');
    Password password;
    EXPECT_EQ(ResolvePassword(longest, {}, nullptr, password), "");
    EXPECT_EQ(password.text(), longest);
    EXPECT_NE(ResolvePassword(longest + "x", {}, nullptr, password).find("1024 bytes"),
              std::string::npos);
    // A refused password also clears the one accepted before it, so a stale value cannot be used
    // after an error.
    EXPECT_TRUE(password.empty());
    EXPECT_NE(ResolvePassword({}, {}, (longest + "x").c_str(), password), "");
    // The file holds 1025 bytes, but the newline is not part of the password, so it is just within
    // the limit.
    EXPECT_EQ(ResolvePassword({}, folder.File("ok", longest + "\n"), nullptr, password), "");
    EXPECT_EQ(password.text(), longest);
    EXPECT_NE(ResolvePassword({}, folder.File("long", std::string(100000, 'q')), nullptr, password),
              "");
    EXPECT_NE(ResolvePassword({}, folder.path() + "/missing", nullptr, password).find("missing"),
              std::string::npos);
}

// The sizes cross the buffer's edge on purpose: 10 bytes and then kBufferSize - 5 make five more
// than fit. An empty write and one of three whole buffers follow.
TEST(OutputWriter, BuffersUntilFullAndKeepsOrder) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string received;
    // The pipe must be drained while the writer runs. More than four buffers go through it, and
    // without a reader a write could block for good once the pipe is full.
    std::thread reader([&] { received = ReadAll(fds[0]); });
    std::string expected;
    {
        OutputWriter writer(fds[1]);
        for (size_t size : {size_t{10}, OutputWriter::kBufferSize - 5, size_t{0}, size_t{7},
                            3 * OutputWriter::kBufferSize, size_t{1}}) {
            // The letter depends on the offset so far, 'a' at 0 and 'k' at 10, so pieces written
            // out of order would show.
            const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
            expected += piece;
            ASSERT_TRUE(writer.Write(reinterpret_cast<const uint8_t*>(piece.data()), size));
        }
        EXPECT_TRUE(writer.Flush());
        EXPECT_FALSE(writer.failed());
    }
    // The reader sees end of file only when the write end is closed, so this comes before the
    // join. The received text may be read only after the join.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST(OutputWriter, ReportsTheFirstWriteFailure) {
    // On Linux each write to this device fails with ENOSPC, which gives a full disk on demand.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    OutputWriter writer(full);
    const std::vector<uint8_t> data(OutputWriter::kBufferSize + 1, 'x');
    EXPECT_TRUE(writer.Write(data.data(), 10)) << "buffered, not yet written";
    // The 10 bytes held plus kBufferSize + 1 more cannot fit in the buffer, so the device is
    // written to and the error appears.
    EXPECT_FALSE(writer.Write(data.data(), data.size()));
    EXPECT_EQ(writer.error(), ENOSPC);
    // A failure is lasting: even one byte that would fit in the buffer is refused, and so is the
    // flush.
    EXPECT_FALSE(writer.Write(data.data(), 1));
    EXPECT_FALSE(writer.Flush());
    close(full);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process before
    // EPIPE can be seen.
    IgnoreBrokenPipeSignal();
    OutputWriter broken(fds[1]);
    EXPECT_TRUE(broken.Write(data.data(), 1));
    // The single byte was accepted into the buffer, so the closed pipe is noticed only at the
    // flush.
    EXPECT_FALSE(broken.Flush());
    EXPECT_EQ(broken.error(), EPIPE);
    close(fds[1]);
}

TEST(OutputWriter, StopDropsBufferedAndLaterBytes) {
    ScratchFolder folder;
    const std::string path = folder.path() + "/out";
    int error = 0;
    const int fd = CreateOutputFile(path, error);
    ASSERT_GE(fd, 0);
    OutputWriter writer(fd);
    const uint8_t text[] = "kept?";
    writer.Write(text, 5);
    writer.Stop();
    // After Stop, writes and flushes report success but discard their bytes, so callers do not
    // take the stop for an output error. The file size of 0 below shows that the five bytes
    // buffered earlier were dropped too.
    EXPECT_TRUE(writer.Write(text, 5));
    EXPECT_TRUE(writer.Flush());
    close(fd);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST(TemporaryInput, CopiesPrivatelyAndRemovesTheCopy) {
    ScratchFolder folder;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", folder.path().c_str(), 1);
    const std::string content = std::string(200000, 'z') + "%%EOF";
    const std::string source = folder.File("source", content);
    int error = 0;
    const int fd = OpenForReading(source, error);
    ASSERT_GE(fd, 0);
    std::string copyPath;
    {
        TemporaryInput copy;
        EXPECT_EQ(copy.CopyFrom(fd), "");
        copyPath = copy.path();
        // rfind with position 0 matches only at the start, so this checks that the copy lies in
        // the TMPDIR folder and has the expected prefix.
        EXPECT_EQ(copyPath.rfind(folder.path() + "/velpra-", 0), 0u) << copyPath;
        struct stat info {};
        ASSERT_EQ(stat(copyPath.c_str(), &info), 0);
        // Only the owner may read or write the copy, since it holds the user's document.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const int again = OpenForReading(copyPath, error);
        EXPECT_TRUE(ReadAll(again) == content);
        close(again);
    }
    close(fd);
    // The copy is deleted by its owner's destructor at the end of the block above, so the path was
    // saved beforehand.
    EXPECT_FALSE(FileExists(copyPath));

    // A descriptor that cannot be read leaves no file behind.
    const int unreadable = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    {
        TemporaryInput copy;
        // A directory can be opened for reading, but read on it fails, so the copy breaks off at
        // its first read.
        EXPECT_NE(copy.CopyFrom(unreadable), "");
        EXPECT_EQ(copy.path(), "");
    }
    close(unreadable);
    // A variable that was not set is removed again, because an empty TMPDIR is not the same as
    // none.
    if (oldTmp) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // Looks at the names inside the folder, where the source file may stay but no velpra- copy
    // may. This also catches a file left by the failed copy, whose path is no longer known.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename().string().rfind("velpra-", 0), 0u) << entry.path();
    }
}

TEST(LibraryError, EscapesExcerptBytes) {
    // The array contains a zero byte, so the length is passed separately. '~' is the last
    // printable ASCII character and stays as it is, while 0x7f right after it becomes \x7F.
    const uint8_t bytes[] = {'B', 'T', ' ', 0x00, 0x0a, 0xff, '\\', '"', '~', 0x7f};
    EXPECT_EQ(EscapeExcerpt(bytes, sizeof bytes), "BT \\x00\\x0A\\xFF\\\\\\\"~\\x7F");
    EXPECT_EQ(EscapeExcerpt(bytes, 0), "");
}

TEST(LibraryError, ReportsTheRecordedError) {
    // Even with an empty record, -1 is explained as out of memory.
    EXPECT_EQ(DescribeLibraryError("cannot open 'x'", -1, ErrorRecord{}),
              "velpra: cannot open 'x': error -1 (out of memory)\n");
    EXPECT_EQ(DescribeLibraryError("cannot open 'x'", 7, ErrorRecord{}),
              "velpra: cannot open 'x': error 7\n")
        << "a value of the output function has no record";

    ErrorRecord record;
    record.code = VELPRA_E_ILLEGAL_PDF;
    record.message = "Illegal PDF file.";
    record.fileOffset = 1234;
    record.excerpt = {'o', 'b', 'j', 0x0a};
    // The code matches the recorded one, so its message stands in the first line. The newline in
    // the excerpt is shown as \x0A and cannot break the report's own lines.
    EXPECT_EQ(DescribeLibraryError("cannot open 'x'", VELPRA_E_ILLEGAL_PDF, record),
              "velpra: cannot open 'x': error -4069 (Illegal PDF file.)\n"
              "velpra:   file offset: 1234\n"
              "velpra:   excerpt: \"obj\\x0A\"\n");
    // A later failure names the first error, which is the one recorded.
    EXPECT_EQ(DescribeLibraryError("cannot write page 2 of 'x'", VELPRA_E_FONT, record),
              "velpra: cannot write page 2 of 'x': error -4084\n"
              "velpra:   first error of the session: -4069 (Illegal PDF file.)\n"
              "velpra:   file offset: 1234\n"
              "velpra:   excerpt: \"obj\\x0A\"\n");
}

// The folders fill up step by step, from no module to one in the installed tree to one beside the
// program, and each step must change the answer. The module files are empty, as the search goes by
// their presence.
TEST(CodecDirectory, PrefersTheProgramFolderThenTheInstalledTree) {
    ScratchFolder folder;
    const std::string bin = folder.path() + "/bin/";
    const std::string installed = folder.path() + "/lib/velpra/";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(installed);
    const std::string configured = "/configured/lib/velpra/";

    EXPECT_EQ(FindCodecDirectory(bin, "../lib/velpra/", configured), configured)
        << "no module anywhere: the configured folder, for the message";
    EXPECT_EQ(FindCodecDirectory("", "../lib/velpra/", configured), configured);

    folder.File(std::string("lib/velpra/") + kCodecModuleFileName, "");
    // The installed folder is returned in resolved form, without the "../" used to reach it, so
    // the expected path is resolved as well.
    const std::string canonical = CanonicalPath(installed) + "/";
    EXPECT_EQ(FindCodecDirectory(bin, "../lib/velpra/", configured), canonical);
    // An empty relative path turns the installed tree off, even though the module is there.
    EXPECT_EQ(FindCodecDirectory(bin, "", configured), configured);

    folder.File(std::string("bin/") + kCodecModuleFileName, "");
    EXPECT_EQ(FindCodecDirectory(bin, "../lib/velpra/", configured), bin);
}

TEST(CodecDirectory, DefaultIsAbsolute) {
    const std::string directory = DefaultCodecDirectory();
    // Must stop the test on failure, because front and back are undefined on an empty string.
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.front(), '/') << directory;
    // The closing slash lets a file name be appended directly.
    EXPECT_EQ(directory.back(), '/') << directory;
}

} // namespace
} // namespace velpra::cli
