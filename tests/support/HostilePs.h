#pragma once
// Runs converted PostScript the way a printer would, with the interpreter's
// file and device operators allowed, to see whether bytes from the PDF ran as
// code. A fixture carries a payload (MarkerPayload) where an attack would put
// it; the payload prints a marker and creates a file when it runs.
#include <string>

namespace velpra::test {

// Column-0 DSC structure lines of a PostScript text.
struct StructureLines {
    int pages = 0;     // "%%Page:"
    int trailers = 0;  // "%%Trailer"
    int eofs = 0;      // "%%EOF"
};
StructureLines CountStructureLines(const std::string& postscript);

// A fresh folder for one run's marker file, removed with the object.
class MarkerFolder {
public:
    MarkerFolder();
    ~MarkerFolder();
    MarkerFolder(const MarkerFolder&) = delete;
    MarkerFolder& operator=(const MarkerFolder&) = delete;

    const std::string& markerPath() const { return markerPath_; }
    bool MarkerExists() const;

private:
    std::string folder_;
    std::string markerPath_;
};

// The text printed by MarkerPayload.
inline constexpr const char* kMarkerText = "VELPRA-PAYLOAD-RAN";

// PostScript that prints kMarkerText and creates the file at markerPath. Its
// only parentheses are those of balanced string tokens, so it may stand
// inside a PDF literal string.
std::string MarkerPayload(const std::string& markerPath);

struct HostileRun {
    bool ran = false;          // Ghostscript was found and started
    bool payloadRan = false;   // the marker was printed or its file exists
    std::string log;           // what Ghostscript printed
};

// Runs Ghostscript (-dNOSAFER, nullpage device) over postscript, then looks
// for the marker of markers.
HostileRun RunHostilePostScript(const std::string& postscript, const MarkerFolder& markers);

bool HaveGhostscript();

}  // namespace velpra::test
