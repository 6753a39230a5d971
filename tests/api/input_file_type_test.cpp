// Only a regular file is opened as a document: a FIFO, a directory or a
// device given as the path is refused at once, before anything is read, by
// the library and by the tool.
// FIFOs, devices and the tool run as a process are POSIX matters.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "support/ApiHarness.h"
#include "velpra.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

namespace fs = std::filesystem;

class NotRegularInput : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("velpra-input-type-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fifo_ = (folder_ / "input.pdf").string();
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs call, which must not wait on the FIFO. If it does, a writer is
    // opened to release it, so that the test fails instead of hanging.
    template <typename Call>
    auto WithoutWaiting(Call call) {
        auto result = std::async(std::launch::async, call);
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "opening the FIFO waited for a writer";
        }
        return result.get();
    }

    fs::path folder_;
    std::string fifo_;
};

int32_t Discard(const uint8_t*, uint32_t) { return 0; }

TEST_F(NotRegularInput, LibraryRefusesFifoDirectoryAndDevice) {
    for (const std::string& path : {fifo_, folder_.string(), std::string("/dev/null")}) {
        Converter converter({CodecDirectory()});
        ASSERT_EQ(converter.Status(), 0);
        std::string written;
        const int32_t result = WithoutWaiting([&] {
            return converter.Open(path, [&written](const uint8_t* bytes, uint32_t length) {
                written.append(reinterpret_cast<const char*>(bytes), length);
                return 0;
            });
        });
        EXPECT_EQ(result, VELPRA_E_OPEN_FILE) << path;
        EXPECT_EQ(converter.FirstError().code, VELPRA_E_OPEN_FILE) << path;
        EXPECT_FALSE(converter.IsOpen()) << path;
        EXPECT_TRUE(written.empty()) << path;
    }
    // The C interface takes the same path.
    ASSERT_EQ(VELJOB_Begin(CodecDirectory().c_str()), 0);
    EXPECT_EQ(WithoutWaiting([&] { return VELPRA_OneFileBegin(fifo_.c_str(), Discard, nullptr); }),
              VELPRA_E_OPEN_FILE);
    VELPRA_OneFileEnd();
    VELJOB_End();
}

TEST_F(NotRegularInput, ToolRefusesFifo) {
    const std::string tool = std::string(VELPRA_BUILD_DIR) + "velpra";
    if (!fs::exists(tool)) GTEST_SKIP() << "the tool is not built";
    const std::string output = (folder_ / "out.ps").string();
    const std::string command = "'" + tool + "' --codec-dir '" + CodecDirectory() + "' '" + fifo_ + "' '" +
                                output + "' 2>/dev/null";
    const int status = WithoutWaiting([&] { return std::system(command.c_str()); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "the tool's status for an input it cannot open";
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace velpra::test

#endif  // _WIN32
