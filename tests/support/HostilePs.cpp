/*
 * Checks PostScript in two ways: by counting structure comments at line starts, and by running it
 * to see whether an embedded payload was executed. A MarkerFolder supplies the path that
 * MarkerPayload writes to, and RunHostilePostScript looks for the printed marker or that file. The
 * folder must outlive the run, and each run needs a new one, because a marker left by an earlier
 * run would count again.
 */
#include "support/HostilePs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/ApiHarness.h"

namespace velpra::test {

namespace {

// compare stops at the end of the text, so a shorter remainder is simply unequal; at must not
// exceed the text's size.
bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

StructureLines CountStructureLines(const std::string& postscript) {
    StructureLines lines;
    size_t at = 0;
    while (at < postscript.size()) {
        if (StartsWith(postscript, at, "%%Page:")) ++lines.pages;
        if (StartsWith(postscript, at, "%%Trailer")) ++lines.trailers;
        if (StartsWith(postscript, at, "%%EOF")) ++lines.eofs;
        // A line ends at LF, CR or CR LF.
        size_t end = postscript.find_first_of("\r\n", at);
        if (end == std::string::npos) break;
        at = end + 1;
        if (postscript[end] == '\r' && at < postscript.size() && postscript[at] == '\n') ++at;
    }
    return lines;
}

MarkerFolder::MarkerFolder() {
    // A fresh folder of its own, named after a fresh temporary file.
    const std::string stem = WriteTempFile("", ".dir");
    std::error_code failed;
    // create_directory returns false for a folder that already exists. Both paths then stay empty,
    // so the destructor never removes a folder this object did not create.
    if (std::filesystem::create_directory(stem + "-markers", failed) && !failed) {
        folder_ = stem + "-markers";
        markerPath_ = folder_ + "/marker";
    }
    std::remove(stem.c_str());
}

MarkerFolder::~MarkerFolder() {
    if (!folder_.empty()) {
        // With an error code, remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool MarkerFolder::MarkerExists() const {
    std::error_code failed;
    return !markerPath_.empty() && std::filesystem::exists(markerPath_, failed);
}

// The path goes into a PostScript string unescaped, so it must hold no backslashes or unbalanced
// parentheses.
std::string MarkerPayload(const std::string& markerPath) {
    // The marker text is printed in two parts, so that an error report that
    // shows the payload's strings as data never contains it whole.
    return "(VELPRA-PAYLOAD) print (-RAN) print flush (" + markerPath + ") (w) file closefile ";
}

bool HaveGhostscript() { return HaveProgram("gs"); }

// Without Ghostscript the result keeps its defaults, so payloadRan being false says something only
// when ran is true.
HostileRun RunHostilePostScript(const std::string& postscript, const MarkerFolder& markers) {
    HostileRun run;
    if (!HaveGhostscript()) {
        return run;
    }
    const std::string input = WriteTempFile(postscript, ".ps");
    const std::string output = WriteTempFile("", ".log");
    // Input from /dev/null keeps the interpreter from waiting at a prompt; -dNOSAFER lets the
    // payload create its file.
    const std::string command = "gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + input + "' > '" +
                                output + "' 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    run.ran = status != -1;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    std::remove(input.c_str());
    std::remove(output.c_str());
    // Either sign is enough. The payload prints before it opens the file, so the text shows up
    // even if the file can't be created.
    run.payloadRan = run.log.find(kMarkerText) != std::string::npos || markers.MarkerExists();
    return run;
}

}  // namespace velpra::test
