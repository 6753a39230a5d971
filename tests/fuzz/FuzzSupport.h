#pragma once
// What the fuzz targets share: the codec module, loaded once for the whole
// run, and the conversion of a buffer through the library's own sequence
// (open, page count, global resources, every page, trailer).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFail.h"
#include "pdf/Document.h"

namespace velpra::fuzz {

// The folder the codec module is loaded from: VELPRA_CODEC_DIR, else the build folder.
std::string CodecDirectory();

// Loads the codec module and never unloads it, so that the sessions of the
// single inputs, which load and unload it each, only count references: an
// instrumented module unloaded between inputs leaves libFuzzer with counters
// in unmapped memory.
void KeepCodecModuleLoaded();

struct ConvertSettings {
    bool tolerant = false;
    // Resolve every object of the cross-reference table and decode every stream first.
    bool decodeEveryStream = false;
    uint32_t maxPages = 16;
};

struct ConvertOutcome {
    bool begun = false;           // the document header and prolog were written
    bool globalResourcesWritten = false;
    uint32_t pagesRequested = 0;  // pages asked for
    uint32_t pagesWritten = 0;    // of those, the ones that reported success
};

// Converts the bytes as a PDF in a session of its own; output goes to sink
// (may be empty: nothing is kept).
ConvertOutcome ConvertBuffer(std::span<const uint8_t> bytes, const ConvertSettings& settings,
                   const OutputSinkFunction& sink);

struct CheckedConversion {
    ConvertOutcome outcome;
    std::string output;
    bool refused = false;  // the output grew beyond what any test input should give
};

// Converts the bytes keeping the output, and checks the output when check
// is set and the document was begun (complete: every part succeeded).
CheckedConversion ConvertChecked(std::span<const uint8_t> bytes, const ConvertSettings& settings, bool check);

// A PDF file of the given objects (numbered from 1; object 1 is the catalog)
// with an exact cross-reference table.
std::string PdfOfObjects(const std::vector<std::string>& objects);
// The body of a stream object: dictionary entries (without << >>), exact
// Length, data.
std::string StreamObject(std::string_view entries, std::string_view data);

// Checks output with OutputCheck and aborts with the place of the problem.
// complete: every part of the conversion reported success.
void CheckOutputOrFail(std::string_view output, bool wholeDocument, bool complete = true);

}  // namespace velpra::fuzz
