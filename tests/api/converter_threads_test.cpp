// Converters share nothing: two documents converted at once on two threads
// come out as they do one after the other. Run under ThreadSanitizer by
// tools/run-tests.sh, which makes any shared state a failure.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ApiHarness.h"
#include "velpra.hpp"

namespace velpra::test {
namespace {

// The files the threads convert: the sample and a corpus file with fonts,
// images and shadings when the shared corpus is there.
std::vector<std::string> Inputs() {
    std::vector<std::string> inputs = {std::string(VELPRA_SOURCE_DIR) + "tests/data/sample.pdf"};
    for (const char* name : {"corpus/dev/0053-font-opentype-cff.pdf", "corpus/dev/0011-enc-R2.pdf"}) {
        const std::string path = std::string(VELPRA_SHARED_DIR) + name;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            inputs.push_back(path);
        }
    }
    return inputs;
}

std::string ConvertAll(const std::string& path) {
    Converter converter({CodecDirectory()});
    std::string out;
    if (converter.Open(path, [&out](const uint8_t* bytes, uint32_t length) {
            out.append(reinterpret_cast<const char*>(bytes), length);
            return 0;
        }) != 0) {
        return "open failed: " + converter.FirstError().message;
    }
    (void)converter.WriteGlobalResources();
    // Every page, then the first again: pages are written as often as asked.
    for (uint32_t n = 1; n <= converter.PageCount(); ++n) (void)converter.WritePage(n);
    (void)converter.WritePage(1);
    converter.Close();
    return out;
}

TEST(ConverterThreads, TwoDocumentsAtOnceGiveTheBytesOfTwoRunsInARow) {
    const std::vector<std::string> inputs = Inputs();
    std::vector<std::string> sequential;
    for (const std::string& path : inputs) sequential.push_back(ConvertAll(path));

    // Each input on its own thread, and the first one twice, all at once.
    std::vector<std::string> jobs = inputs;
    jobs.push_back(inputs.front());
    std::vector<std::string> results(jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = ConvertAll(jobs[i]); });
    }
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_FALSE(sequential[i].empty()) << inputs[i];
        EXPECT_EQ(results[i], sequential[i]) << inputs[i];
    }
    EXPECT_EQ(results.back(), sequential.front());
}

}  // namespace
}  // namespace velpra::test
