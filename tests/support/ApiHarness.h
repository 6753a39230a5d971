#pragma once
// Drives the library through its exported functions the way a host does,
// collecting the PostScript in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "velpra.h"

namespace velpra::test {

// The output of the host callback, and a way to make it fail.
struct CapturedOutput {
    std::string text;
    std::vector<size_t> writeSizes;
    int failOnCall = 0;  // 1-based call number that returns failValue; 0 never
    int32_t failValue = 7;
};
CapturedOutput& Captured();
void ResetCapture();
int32_t CaptureCallback(const uint8_t* bytes, uint32_t length);

// Writes bytes to a fresh temporary file and returns its path.
std::string WriteTempFile(const std::string& bytes, const std::string& suffix = ".pdf");

// The build folder holding libducto.so, with a trailing separator.
std::string CodecDirectory();

// A whole conversion: begin, open, global resources, the pages, end.
struct Conversion {
    int32_t openResult = 0;
    uint32_t pageCount = 0;
    int32_t globalResult = 0;
    std::vector<int32_t> pageResults;
    std::string output;
    int32_t errorCode = 0;
    std::string errorMessage;
};
// pages empty: every page in order. stopOnFailure: no page after a failed
// one, as a host does.
Conversion Convert(const std::string& pdfBytes, std::vector<uint32_t> pages = {},
                   const PasswordRecord* password = nullptr, bool stopOnFailure = false);

// How many times what occurs in text (overlapping ones included).
size_t CountOccurrences(const std::string& text, const std::string& what);

// Runs Ghostscript over PostScript text; returns its exit status and sets
// *pageCount to the pages it showed (-1 when gs is missing).
int RunGhostscript(const std::string& postscript, int* pageCount, std::string* log = nullptr);
bool HaveProgram(const char* name);

}  // namespace velpra::test
