// Render comparison: converts PDF files with the velpra tool, renders the
// PostScript with Ghostscript and the PDF with pdftoppm at one resolution,
// cuts each page's region out of both and reports how much of it differs.
//
//   render_compare --converter PATH [options] INPUT...
//
// INPUT is a PDF file or a folder of them. One line per page:
//   FILE PAGE FRACTION yes|no [note]
// FRACTION is the share of inked pixels (inked in either rendering) that have
// no pixel of a close colour within one pixel in the other rendering.
//
// --expected lists pages known to match with the fraction each had when the
// list was written. Font and renderer versions move a page's fraction a
// little from machine to machine, so a listed page fails only when its
// fraction rises clearly above both its recorded one and the pass threshold.
//
// Each page of the tool's output asks for a sheet of its crop box's size
// (within the media box, turned by the page's rotation), the crop box at the
// sheet's lower-left corner; each page's region is cut out of Ghostscript's
// page by that size. pdftoppm renders the media box turned by the page's
// rotation; the crop box is cut out of it after undoing the turn.
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exit status for a run that could not take place because a program or an input is absent. Test
// drivers such as Automake's count 77 as skipped, not failed.
constexpr int kSkip = 77;

// ParseOptions fills this once; after that the worker threads share it read-only, so it needs no
// lock.
struct Options {
    std::string converter;
    std::string codecDir;
    int dpi = 72;
    int maxPages = 0;  // 0: every page
    double pass = 0.05;
    double margin = 0.05;  // a listed page's allowed rise above max(recorded, pass)
    int tolerance = 64;  // per channel, 0..255: the renderers convert CMYK differently
    int jobs = 2;
    int timeout = 120;   // seconds per external program
    // No command line option sets this. CheckFile lowers the resolution for a file whose largest
    // page would exceed it.
    int maxPixels = 3000;  // longest side of a rendering
    std::string expected;
    bool update = false;
    bool skipMissing = false;
    std::string keep;
    std::vector<std::string> inputs;
};

// ---- running programs ----

struct RunResult {
    int status = -1;  // exit status; -1 when it could not run or was killed
    // Set when the time limit ended the program; status then stays -1, so callers look here to
    // tell a timeout from a crash.
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string. Run depends on this when the child never
// created its output files, and ReadPpm then rejects the empty data at its first token.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs argv with a time limit; its output goes to files in dir, read back.
RunResult Run(const std::vector<std::string>& argv, const fs::path& dir, int timeoutSeconds) {
    // Several workers call Run at once; the atomic counter gives each call its own pair of file
    // names even within one folder.
    static std::atomic<int> counter{0};
    int id = counter++;
    fs::path outPath = dir / ("run" + std::to_string(id) + ".out");
    fs::path errPath = dir / ("run" + std::to_string(id) + ".err");
    // The pointers borrow the strings of argv, which outlive the fork. execvp needs the null
    // pointer at the end.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // These strings are built before the fork on purpose. Other threads may hold the allocator's
    // lock at that moment, so the child of a threaded process must not allocate memory before it
    // calls execvp.
    std::string outName = outPath.string(), errName = errPath.string();
    RunResult result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // The child leads a process group of its own, so that a timeout can also end the programs
        // it started.
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves without flushing the stdio buffers copied from the parent, which would
        // otherwise be written twice. 127 is the shell's status for a command that could not be
        // run.
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(args[0], args.data());
        // Reached only when execvp failed, since on success it does not return.
        _exit(127);
    }
    // The steady clock keeps the limit right when the system time is changed during the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int wstatus = 0;
    for (;;) {
        // WNOHANG returns at once while the program still runs, so the loop can check the deadline
        // between sleeps of 5 ms.
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) break;
        if (done < 0) return result;
        if (std::chrono::steady_clock::now() > deadline) {
            // Both signals are needed: if the child has not reached setpgid yet, its group does
            // not exist and the first kill finds nothing.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // This wait may block, because SIGKILL cannot be ignored. It collects the child so
            // that no zombie process is left.
            waitpid(pid, &wstatus, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program ended by a signal has no exit status and keeps the -1 it started with.
    if (!result.timedOut && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    // The output is read after a timeout too, since what was written until then can still explain
    // the failure.
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    // The error_code form does not throw, so a file that cannot be deleted does not spoil the
    // result.
    std::error_code ignored;
    fs::remove(outPath, ignored);
    fs::remove(errPath, ignored);
    return result;
}

bool OnPath(const std::string& program) {
    // A name with a slash is taken as a path and not looked up, the same rule execvp follows when
    // Run starts it.
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty list, so the lookup fails instead of building a string from a
    // null pointer.
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// ---- images ----

struct Image {
    // Pixels are stored row by row from the top, three bytes each, so rgb holds width * height * 3
    // bytes. At does not check its arguments; callers keep x and y in range.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // The cast makes the whole product size_t, so a large image does not overflow int. With width
    // 10, pixel (2, 3) starts at byte (3 * 10 + 2) * 3 = 96.
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Gives white paper to draw on. Negative sizes become 0, so a reversed or empty region yields an
// empty image and not a huge allocation.
Image Blank(int width, int height) {
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 255);
    return image;
}

// Reads a binary PPM (P6, maxval 255), skipping comments in the header.
std::optional<Image> ReadPpm(const fs::path& path) {
    std::string data = ReadAll(path);
    size_t pos = 0;
    // Returns the next header field. White space and comments are skipped in a loop because a
    // comment may be followed by more of either; at the end of the data the field is empty.
    auto token = [&]() -> std::string {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    if (token() != "P6") return std::nullopt;
    // atol turns a missing or unreadable field into 0, which the check below rejects for all three
    // numbers.
    long width = std::atol(token().c_str());
    long height = std::atol(token().c_str());
    long maxval = std::atol(token().c_str());
    // Exactly one byte is skipped. The pixel data may begin with a byte that looks like white
    // space, and a loop here would eat it.
    ++pos;  // the single white space after maxval
    // The upper limits keep the byte count at or below 100000 * 100000 * 3, which fits a 64-bit
    // size_t.
    if (width <= 0 || height <= 0 || maxval != 255 || width > 100000 || height > 100000) return std::nullopt;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // The first test protects the subtraction: a header that ends right after maxval leaves pos
    // one past the end, and the unsigned difference would wrap around.
    if (pos > data.size() || data.size() - pos < bytes) return std::nullopt;
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                     data.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    return image;
}

// Writes the form ReadPpm reads, so the kept pictures can be opened by common image viewers.
bool WritePpm(const fs::path& path, const Image& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<bool>(out);
}

// The region [x0, x1) x [y0, y1); parts outside the image are white.
Image Cut(const Image& image, int x0, int y0, int x1, int y1) {
    // The corners may lie outside the image: pixels without a source are skipped and keep the
    // white of Blank. With x0 = -2 the first two columns stay white.
    Image part = Blank(x1 - x0, y1 - y0);
    for (int y = 0; y < part.height; ++y) {
        int sy = y0 + y;
        if (sy < 0 || sy >= image.height) continue;
        for (int x = 0; x < part.width; ++x) {
            int sx = x0 + x;
            if (sx < 0 || sx >= image.width) continue;
            std::memcpy(part.At(x, y), image.At(sx, sy), 3);
        }
    }
    return part;
}

// Turned clockwise by quarter * 90 degrees.
Image Turn(const Image& image, int quarter) {
    // Brings any count into 0..3, negative ones included: -1 becomes 3, so turning by -quarter
    // undoes a turn by quarter.
    quarter = ((quarter % 4) + 4) % 4;
    if (quarter == 0) return image;
    bool swap = quarter % 2 == 1;
    // An odd number of quarter turns swaps width and height.
    Image out = Blank(swap ? image.height : image.width, swap ? image.width : image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int nx = 0, ny = 0;
            // The top left pixel moves to the top right: in an image 3 wide and 2 high, (0, 0)
            // goes to (1, 0) of the result, which is 2 wide.
            if (quarter == 1) {
                nx = image.height - 1 - y;
                ny = x;
            } else if (quarter == 2) {
                nx = image.width - 1 - x;
                ny = image.height - 1 - y;
            } else {
                // Three quarters clockwise is one quarter the other way: the top left pixel ends
                // up at the bottom left.
                nx = y;
                ny = image.width - 1 - x;
            }
            std::memcpy(out.At(nx, ny), image.At(x, y), 3);
        }
    }
    return out;
}

// ---- comparison ----

constexpr uint8_t kInk = 250;  // a pixel with a channel below this is not paper

// One channel is enough, so pure yellow (255, 255, 0) counts as ink through its blue channel,
// while near-white such as 252 in every channel counts as paper.
bool Inked(const uint8_t* p) { return p[0] < kInk || p[1] < kInk || p[2] < kInk; }

struct Comparison {
    double fraction = 0;
    // Indexed by the position in the first image, whatever shift was applied to the second; 1
    // marks a differing pixel.
    std::vector<uint8_t> bad;  // per pixel of the common area, for the picture
    int width = 0;
    int height = 0;
};

// Compares a with b moved by (dx, dy).
Comparison Compare(const Image& a, const Image& b, int tolerance, int dx, int dy) {
    Comparison c;
    // Only the area both images cover is walked, so a row or column that rounding added to one of
    // them is left out.
    c.width = std::min(a.width, b.width);
    c.height = std::min(a.height, b.height);
    c.bad.assign(static_cast<size_t>(c.width) * c.height, 0);
    static const uint8_t kWhite[3] = {255, 255, 255};
    // A shift or a neighbour search can leave the common area; such positions read as white paper,
    // not as memory outside the image.
    auto pixel = [](const Image& image, int x, int y, int w, int h) -> const uint8_t* {
        if (x < 0 || y < 0 || x >= w || y >= h) return kWhite;
        return image.At(x, y);
    };
    auto close = [tolerance](const uint8_t* p, const uint8_t* q) {
        return std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
               std::abs(p[2] - q[2]) <= tolerance;
    };
    size_t inked = 0, bad = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* pa = pixel(a, x, y, c.width, c.height);
            const uint8_t* pb = pixel(b, x + dx, y + dy, c.width, c.height);
            // Pixels that are paper in both are not counted. Otherwise a mostly empty page would
            // hide a wrong line of text behind its white area.
            if (!Inked(pa) && !Inked(pb)) continue;
            ++inked;
            if (close(pa, pb)) continue;
            // The search has to succeed in both directions. Where b has a thin line that a lacks,
            // a's white is easily found beside the line in b, but the line's colour is found
            // nowhere in a, so the pixel is bad.
            bool aFound = false, bFound = false;
            for (int ny = -1; ny <= 1 && !(aFound && bFound); ++ny) {
                for (int nx = -1; nx <= 1; ++nx) {
                    if (!aFound && close(pa, pixel(b, x + dx + nx, y + dy + ny, c.width, c.height))) aFound = true;
                    if (!bFound && close(pb, pixel(a, x + nx, y + ny, c.width, c.height))) bFound = true;
                }
            }
            if (!aFound || !bFound) {
                ++bad;
                c.bad[static_cast<size_t>(y) * c.width + x] = 1;
            }
        }
    }
    // Two blank pages have no inked pixels and count as equal, which also avoids dividing by zero.
    c.fraction = inked == 0 ? 0.0 : static_cast<double>(bad) / static_cast<double>(inked);
    // A size differing by more than rounding is a difference of its own.
    if (std::abs(a.width - b.width) > 2 || std::abs(a.height - b.height) > 2) c.fraction = 1.0;
    return c;
}

// The comparison at the best whole-image shift of at most one pixel: one
// renderer may round a page box edge the other way.
Comparison BestCompare(const Image& a, const Image& b, const Options& options) {
    Comparison best = Compare(a, b, options.tolerance, 0, 0);
    // Most of the cost lies in the eight shifted comparisons, so they are made only when the
    // unshifted one does not pass.
    if (best.fraction <= options.pass) return best;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            Comparison c = Compare(a, b, options.tolerance, dx, dy);
            // Only a strictly smaller fraction replaces the best, so on a tie the earlier
            // comparison, starting with the unshifted one, is kept.
            if (c.fraction < best.fraction) best = std::move(c);
        }
    }
    return best;
}

// ---- page geometry ----

struct Box {
    // In PDF points with y growing upwards: (x0, y0) is the lower left corner and (x1, y1) the
    // upper right. Image rows grow downwards, so CheckFile flips y.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageInfo {
    int rotation = 0;  // 0, 90, 180 or 270
    Box media;
    Box page;  // the region the page prints: the crop box within the media box, as the tool's sheets show
};

// The size of the page as printed. A quarter turn swaps width and height while the lower left
// corner stays: 10 10 200 250 turned by 270 becomes 10 10 250 200. Only differences of the corners
// matter when the rendering is cut.
Box OutputBox(const PageInfo& page) {
    Box b = page.page;
    if (page.rotation % 180 != 0) {
        b.x1 = b.x0 + (page.page.y1 - page.page.y0);
        b.y1 = b.y0 + (page.page.x1 - page.page.x0);
    }
    return b;
}

// Page boxes and rotations of the first pages as pdfinfo reports them.
std::vector<PageInfo> ReadPages(const fs::path& pdf, int maxPages, const fs::path& dir, int timeout,
                                std::string* error) {
    // pdfinfo runs twice: the first run tells the page count, which the second needs as its range
    // to list the boxes of each page. On failure the result is empty and *error holds the reason.
    RunResult info = Run({"pdfinfo", pdf.string()}, dir, timeout);
    int count = 0;
    std::stringstream lines(info.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Pages:", 0) == 0) count = std::atoi(line.c_str() + 6);
    }
    if (info.status != 0 || count <= 0) {
        *error = info.status != 0 ? "pdfinfo cannot read it" : "no pages";
        return {};
    }
    // A limit of 0 leaves the count alone.
    if (maxPages > 0) count = std::min(count, maxPages);
    RunResult boxes = Run({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(count), pdf.string()}, dir, timeout);
    std::vector<PageInfo> pages(static_cast<size_t>(count));
    std::vector<bool> haveCrop(pages.size(), false);
    std::stringstream boxLines(boxes.out);
    while (std::getline(boxLines, line)) {
        int number = 0;
        char what[16] = {0};
        double a = 0, b = 0, c = 0, d = 0;
        // A box line such as "Page 1 MediaBox: 0 0 612 792" fills six fields and "Page 1 rot: 90"
        // three. Lines of other kinds fail the field test or match none of the keys below. The 15
        // letters leave room for the final null in what.
        int fields = std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %lf %lf %lf %lf", &number, what, &a, &b, &c, &d);
        if (fields < 3 || number < 1 || number > count) continue;
        PageInfo& page = pages[static_cast<size_t>(number - 1)];
        std::string key = what;
        if (key == "rot") {
            // Brings a negative angle into 0..359: -90 becomes 270.
            page.rotation = ((static_cast<int>(a) % 360) + 360) % 360;
        } else if (fields == 6 && key == "MediaBox") {
            page.media = {a, b, c, d};
        } else if (fields == 6 && key == "CropBox") {
            page.page = {a, b, c, d};
            haveCrop[static_cast<size_t>(number - 1)] = true;
        }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        // In PDF the crop box defaults to the media box, so a page without a crop line prints all
        // of its media box.
        if (!haveCrop[i]) pages[i].page = pages[i].media;
    }
    return pages;
}

// ---- one file ----

struct PageResult {
    std::string file;
    int page = 0;
    // Starts at the worst value, so a page that could not be compared counts as fully different
    // unless a comparison replaces it.
    double fraction = 1.0;
    bool match = false;
    std::string note;
};

// Either pages has one entry for each checked page, or it is empty and error says why.
struct FileResult {
    std::vector<PageResult> pages;
    std::string error;  // set when no page could be checked
};

std::string Fixed(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// Halves round away from zero. Every cut edge goes through this one function, so the edges of both
// renderings follow the same rule.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Sorted renderings written as PREFIX-N.ppm or PREFIXNNNNN.ppm.
std::map<int, fs::path> Renderings(const fs::path& dir, const std::string& prefix) {
    // Keyed by page number because the two programs pad their numbers differently: "ref-01.ppm"
    // gives 1 and "ps00012.ppm" gives 12. The prefix is dropped first, so only the page number
    // supplies digits.
    std::map<int, fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".ppm") continue;
        std::string digits;
        for (char ch : name.substr(prefix.size())) {
            if (std::isdigit(static_cast<unsigned char>(ch))) digits += ch;
        }
        if (!digits.empty()) found[std::atoi(digits.c_str())] = entry.path();
    }
    return found;
}

std::string FirstLine(const std::string& text) {
    std::stringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line)) {
        // "rror" matches both "Error" and "error". Without such a line the last line that is not
        // empty is used, and either is cut to 120 characters to keep the report on one line.
        if (line.find("rror") != std::string::npos) return line.substr(0, 120);
        if (!line.empty()) last = line;
    }
    return last.substr(0, 120);
}

// Takes one PDF through the whole chain: page boxes from pdfinfo, PostScript from the converter,
// renderings from pdftoppm and Ghostscript, then cutting and comparing page by page. It runs on
// several threads at once, so work must be a folder no other call uses.
FileResult CheckFile(const fs::path& pdf, const fs::path& work, const Options& options) {
    FileResult result;
    const std::string name = pdf.filename().string();
    fs::create_directories(work);
    std::vector<PageInfo> pages = ReadPages(pdf, options.maxPages, work, options.timeout, &result.error);
    if (pages.empty()) return result;
    const int count = static_cast<int>(pages.size());

    // The fixed sheet: every output box, moved so the lowest corner is at 0 0.
    Box sheet = OutputBox(pages[0]);
    // pdftoppm draws the whole media box even when the crop box is small, so this size limits the
    // resolution as well. Starting at 1 keeps the division below away from zero.
    double biggestMedia = 1;
    for (const PageInfo& page : pages) {
        Box o = OutputBox(page);
        sheet.x0 = std::min(sheet.x0, o.x0);
        sheet.y0 = std::min(sheet.y0, o.y0);
        sheet.x1 = std::max(sheet.x1, o.x1);
        sheet.y1 = std::max(sheet.y1, o.y1);
        biggestMedia = std::max({biggestMedia, page.media.x1 - page.media.x0, page.media.y1 - page.media.y0});
    }
    double sheetW = std::ceil(sheet.x1 - sheet.x0) + 1, sheetH = std::ceil(sheet.y1 - sheet.y0) + 1;
    int dpi = options.dpi;
    double longest = std::max({sheetW, sheetH, biggestMedia});
    // One resolution serves all pages of the file and both renderers. With a longest side of 7200
    // points at 72 dpi, 7200 pixels exceed 3000, so dpi becomes 3000 * 72 / 7200 = 30.
    if (longest * dpi / 72.0 > options.maxPixels) dpi = std::max(1, static_cast<int>(options.maxPixels * 72.0 / longest));
    // Pixels per point; a point is 1/72 inch.
    const double s = dpi / 72.0;
    const std::string dpiText = std::to_string(dpi);

    // Without PostScript there is nothing to render, yet each page still gets a result of 1.0. The
    // pages thus appear in the report as measured and carry the reason.
    auto failAll = [&](const std::string& note) {
        for (int i = 0; i < count; ++i) result.pages.push_back({name, i + 1, 1.0, false, note});
        return result;
    };

    fs::path ps = work / "out.ps";
    std::vector<std::string> convert = {options.converter, "-q"};
    if (!options.codecDir.empty()) {
        convert.push_back("--codec-dir");
        convert.push_back(options.codecDir);
    }
    convert.insert(convert.end(), {"-f", "1", "-l", std::to_string(count), pdf.string(), ps.string()});
    RunResult converted = Run(convert, work, options.timeout);
    // A zero exit status alone is not enough; the output must exist and hold something. The
    // existence test comes first because file_size throws for a file that is not there.
    if (converted.status != 0 || !fs::exists(ps) || fs::file_size(ps) == 0) {
        return failAll(converted.timedOut ? "(converter timed out)"
                                          : "(converter exit " + std::to_string(converted.status) + ": " +
                                                FirstLine(converted.err) + ")");
    }

    // Smoothing is off here and in Ghostscript below, so both give hard edges and a glyph's
    // outline does not differ merely by its shades of grey.
    RunResult reference = Run({"pdftoppm", "-r", dpiText, "-aa", "no", "-aaVector", "no", "-f", "1", "-l",
                               std::to_string(count), pdf.string(), (work / "ref").string()},
                              work, options.timeout);
    // Each page of the tool's output asks for a sheet of its own size, with
    // the page's output box at the sheet's lower-left corner.
    std::vector<std::string> gs = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE",
                                   "-sDEVICE=ppmraw", "-r" + dpiText, "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1",
                                   "-sOutputFile=" + (work / "ps%05d.ppm").string()};
    gs.push_back(ps.string());
    RunResult rendered = Run(gs, work, options.timeout);
    // A failure of Ghostscript does not end the check: pages it wrote before stopping are still
    // compared, with this note beside them.
    std::string gsNote;
    if (rendered.timedOut) {
        gsNote = "gs timed out";
    } else if (rendered.status != 0) {
        gsNote = "gs: " + FirstLine(rendered.out + rendered.err);
    }

    std::map<int, fs::path> refs = Renderings(work, "ref");
    std::map<int, fs::path> ours = Renderings(work, "ps");
    for (int i = 0; i < count; ++i) {
        const PageInfo& page = pages[static_cast<size_t>(i)];
        PageResult r{name, i + 1, 1.0, false, {}};
        auto refIt = refs.find(i + 1);
        auto ourIt = ours.find(i + 1);
        // A file that is absent and one that ReadPpm rejects, for example because it was cut
        // short, are treated alike: no rendering.
        std::optional<Image> refFull = refIt == refs.end() ? std::nullopt : ReadPpm(refIt->second);
        std::optional<Image> ourFull = ourIt == ours.end() ? std::nullopt : ReadPpm(ourIt->second);
        if (!refFull) {
            r.note = "(no reference rendering: " + FirstLine(reference.err) + ")";
        } else if (!ourFull) {
            r.note = "(no page from gs" + (gsNote.empty() ? std::string() : "; " + gsNote) + ")";
        } else {
            const int quarter = page.rotation / 90;
            // With the page's rotation undone, the image matches the unrotated coordinates in
            // which the boxes are given.
            Image media = Turn(*refFull, -quarter);
            const Box& b = page.page;
            // Rows count down from the top of the media box. At one pixel per point, media 0 0 300
            // 300 and crop 10 10 200 250 give columns 10 to 200 and rows 300 - 250 = 50 to 300 -
            // 10 = 290. The cut is then turned again to stand as printed.
            Image ref = Turn(Cut(media, Round((b.x0 - page.media.x0) * s), Round((page.media.y1 - b.y1) * s),
                                 Round((b.x1 - page.media.x0) * s), Round((page.media.y1 - b.y0) * s)),
                             quarter);
            Box o = OutputBox(page);
            const int h = ourFull->height;
            // The page sits at the lower left of the sheet, so its rows are counted back from the
            // last one. This keeps the cut right when Ghostscript's image is a little taller than
            // the page.
            Image our = Cut(*ourFull, 0, h - Round((o.y1 - o.y0) * s), Round((o.x1 - o.x0) * s), h);
            Comparison c = BestCompare(ref, our, options);
            r.fraction = c.fraction;
            // The note plays no part here: a page that Ghostscript drew well still matches when a
            // later one failed.
            r.match = c.fraction <= options.pass;
            if (!gsNote.empty()) r.note = "(" + gsNote + ")";
            if (!options.keep.empty()) {
                // These names must not start with "ref" or "ps", or Renderings would take the
                // pictures for page renderings if the folder is used again.
                std::string stem = "page" + std::to_string(i + 1);
                WritePpm(work / (stem + "-pdf.ppm"), ref);
                WritePpm(work / (stem + "-ps.ppm"), our);
                // The reference, faded, with the differing pixels in red.
                Image diff = Blank(c.width, c.height);
                for (int y = 0; y < c.height; ++y) {
                    for (int x = 0; x < c.width; ++x) {
                        uint8_t* p = diff.At(x, y);
                        if (c.bad[static_cast<size_t>(y) * c.width + x]) {
                            p[0] = 255, p[1] = 0, p[2] = 0;
                        } else {
                            // Maps 0..255 onto 160..255, so black becomes light grey, white stays
                            // white and the red stands out.
                            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(160 + ref.At(x, y)[k] * 95 / 255);
                        }
                    }
                }
                WritePpm(work / (stem + "-diff.ppm"), diff);
            }
        }
        result.pages.push_back(r);
    }
    // The page images go as soon as their file is done, which limits the disk space of a long run.
    // The folder and the PostScript are left for main to remove.
    if (options.keep.empty()) {
        for (const auto& [number, path] : refs) fs::remove(path);
        for (const auto& [number, path] : ours) fs::remove(path);
    }
    return result;
}

// ---- the list of pages known to match ----

using PageKey = std::pair<std::string, int>;

struct ExpectedList {
    // Holds only the comments before the first entry; later ones are read over and do not survive
    // a rewrite.
    std::vector<std::string> header;  // leading comment lines, kept by --update
    // The map is sorted by file name and then page, so rewriting the list gives a stable order
    // with small differences.
    std::map<PageKey, double> pages;  // the fraction recorded for each listed page
};

// "FILE PAGE SCORE" lines; a line without a score (the older form) counts as
// scoring the pass threshold.
ExpectedList ReadExpected(const std::string& path, double pass) {
    ExpectedList list;
    // A list that cannot be opened reads as empty, which lets --update create a new one.
    std::ifstream in(path);
    std::string line;
    bool inHeader = true;
    while (std::getline(in, line)) {
        // In a file with CR LF line ends this makes blank lines truly empty and keeps the CR out
        // of the header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') {
            if (inHeader && !line.empty()) list.header.push_back(line);
            continue;
        }
        inHeader = false;
        std::stringstream fields(line);
        std::string file;
        int page = 0;
        // A line without a file name and a positive page number is passed over.
        if (!(fields >> file >> page) || page <= 0) continue;
        double score = pass;
        std::string scoreText;
        if (fields >> scoreText) {
            char* end = nullptr;
            double v = std::strtod(scoreText.c_str(), &end);
            // The whole text must be a number from 0 to 1. NaN fails both comparisons, so it falls
            // back to the threshold too.
            if (*end == '\0' && v >= 0 && v <= 1) score = v;
        }
        list.pages[{file, page}] = score;
    }
    return list;
}

bool WriteExpected(const std::string& path, const ExpectedList& list) {
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : list.header) out << line << "\n";
    // The fraction is rounded to four decimals, so a score read back can differ slightly from the
    // one measured.
    for (const auto& [key, score] : list.pages) out << key.first << " " << key.second << " " << Fixed(score, 4) << "\n";
    return static_cast<bool>(out);
}

// ---- main ----

void Usage() {
    std::cerr <<
        "usage: render_compare --converter PATH [options] INPUT...\n"
        "  INPUT                a PDF file or a folder of PDF files\n"
        "  --converter PATH     the velpra tool\n"
        "  --codec-dir DIR      folder holding libducto.so (passed to the tool)\n"
        "  --dpi N              resolution of both renderings (default 72)\n"
        "  --max-pages N        check only the first N pages of each file\n"
        "  --pass F             a page matches when its differing fraction is at most F (0.05)\n"
        "  --tolerance N        per-channel colour difference still counted as equal (64)\n"
        "  --jobs N             files checked at once (2)\n"
        "  --timeout S          time limit of each program run, in seconds (120)\n"
        "  --expected FILE      pages known to match, \"FILE PAGE SCORE\" lines: SCORE is the\n"
        "                       fraction recorded by --update (a line without one counts as\n"
        "                       --pass); a listed page that regresses fails the run\n"
        "  --margin F           a listed page regresses when its fraction exceeds\n"
        "                       max(SCORE, --pass) + F (0.05): font and renderer versions\n"
        "                       move fractions a little between machines, a fault more\n"
        "  --update             rewrite --expected FILE: the listed pages that did not\n"
        "                       regress and this run's new matches, with their fractions\n"
        "  --keep DIR           keep the PostScript, the cut pages and difference pictures\n"
        "  --skip-missing       exit 77 (skipped) when an input folder is missing\n"
        "Exit status: 0 no listed page regressed, 1 a listed page regressed or was not checked,\n"
        "2 usage or set-up error, 77 skipped (missing programs or inputs).\n";
}

// Returns false for a bad command line and for --help alike; main answers both with the usage text
// and status 2. Later options override earlier ones.
bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read an option's value
        // as an option or input.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        auto number = [&](int* target) {
            auto v = value();
            if (!v) return false;
            char* end = nullptr;
            long n = std::strtol(v->c_str(), &end, 10);
            // Text after the digits is refused, and the upper limit keeps the value well within
            // int.
            if (*end || n < 0 || n > 1000000) return false;
            *target = static_cast<int>(n);
            return true;
        };
        if (a == "--converter" || a == "--codec-dir" || a == "--expected" || a == "--keep") {
            auto v = value();
            if (!v) return false;
            (a == "--converter" ? o->converter : a == "--codec-dir" ? o->codecDir : a == "--expected" ? o->expected : o->keep) = *v;
        } else if (a == "--dpi") {
            if (!number(&o->dpi) || o->dpi == 0) return false;
        } else if (a == "--max-pages") {
            if (!number(&o->maxPages)) return false;
        } else if (a == "--tolerance") {
            if (!number(&o->tolerance) || o->tolerance > 255) return false;
        } else if (a == "--jobs") {
            if (!number(&o->jobs) || o->jobs == 0) return false;
        } else if (a == "--timeout") {
            if (!number(&o->timeout) || o->timeout == 0) return false;
        } else if (a == "--pass" || a == "--margin") {
            auto v = value();
            if (!v) return false;
            char* end = nullptr;
            double f = std::strtod(v->c_str(), &end);
            // Written as a negated range so that NaN, which strtod accepts, is refused as well.
            if (*end || !(f >= 0 && f <= 1)) return false;
            (a == "--pass" ? o->pass : o->margin) = f;
        } else if (a == "--update") {
            o->update = true;
        } else if (a == "--skip-missing") {
            o->skipMissing = true;
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "render_compare: unknown option " << a << "\n";
            return false;
        } else {
            o->inputs.push_back(a);
        }
    }
    // --update needs --expected, because that is the file it rewrites.
    return !o->converter.empty() && !o->inputs.empty() && (!o->update || !o->expected.empty());
}

}  // namespace

// Checks the tools, gathers the files, lets worker threads fill one result for each file, and only
// then prints and judges. The report therefore follows the input order however the threads finish.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    // A missing renderer only skips the run, as the machine cannot make the comparison. A missing
    // converter, checked next, is an error because it is the program under test.
    for (const char* program : {"gs", "pdftoppm", "pdfinfo"}) {
        if (!OnPath(program)) {
            std::cout << "render_compare: " << program << " is not installed; skipped\n";
            return kSkip;
        }
    }
    if (!OnPath(options.converter)) {
        std::cerr << "render_compare: cannot run the converter " << options.converter << "\n";
        return 2;
    }

    std::vector<fs::path> files;
    for (const std::string& input : options.inputs) {
        std::error_code error;
        // The error_code forms answer false for a path that cannot be examined, so it ends up in
        // the missing input branches below without an exception.
        if (fs::is_directory(input, error)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(input, error)) {
                if (entry.path().extension() == ".pdf") found.push_back(entry.path());
            }
            // Directory iteration has no fixed order; sorting makes reports and work folder
            // numbers repeatable.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(input, error)) {
            files.push_back(input);
        } else if (options.skipMissing) {
            // One missing input skips the whole run, even when other inputs were found.
            std::cout << "render_compare: " << input << " is missing; skipped\n";
            return kSkip;
        } else {
            std::cerr << "render_compare: no such file or folder: " << input << "\n";
            return 2;
        }
    }

    // The process id keeps runs at the same time out of each other's temporary folders. This
    // folder is deleted at the end, one given with --keep is not.
    fs::path workRoot = options.keep.empty()
                            ? fs::temp_directory_path() / ("render-compare-" + std::to_string(getpid()))
                            : fs::path(options.keep);
    // Sized before the threads start and not resized after, so each worker can write its own
    // element without a lock.
    std::vector<FileResult> results(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < std::min<int>(options.jobs, static_cast<int>(std::max<size_t>(files.size(), 1))); ++j) {
        workers.emplace_back([&]() {
            // next++ is atomic, so each index goes to exactly one worker. A worker ends when it
            // draws an index past the last file.
            for (size_t i = next++; i < files.size(); i = next++) {
                // The index in the folder name separates files with equal stems from different
                // input folders.
                results[i] = CheckFile(files[i], workRoot / (std::to_string(i) + "-" + files[i].stem().string()), options);
            }
        });
    }
    // After the joins all results are complete and visible to this thread, and nothing uses the
    // work folders any more.
    for (std::thread& worker : workers) worker.join();
    if (options.keep.empty()) {
        std::error_code ignored;
        fs::remove_all(workRoot, ignored);
    }

    ExpectedList expected;
    if (!options.expected.empty()) expected = ReadExpected(options.expected, options.pass);
    // Keyed by file name without its folder, as in the list, so the inputs should have distinct
    // names.
    std::map<PageKey, double> measured;
    std::set<PageKey> matching;
    int pagesChecked = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        if (results[i].pages.empty()) {
            // These files add nothing to measured, so any of their pages on the list are found
            // below as not checked.
            std::cout << name << " - 1.0000 no (" << results[i].error << ")\n";
        }
        for (const PageResult& r : results[i].pages) {
            std::cout << r.file << " " << r.page << " " << Fixed(r.fraction, 4) << " " << (r.match ? "yes" : "no")
                      << (r.note.empty() ? "" : " " + r.note) << "\n";
            ++pagesChecked;
            measured[{r.file, r.page}] = r.fraction;
            if (r.match) matching.insert({r.file, r.page});
        }
    }

    // A listed page regresses when it was not checked or its fraction rose
    // beyond its allowance; above the pass threshold but within the
    // allowance, it is reported and still holds.
    std::vector<PageKey> lost, withinMargin;
    std::map<PageKey, double> kept;
    // With the defaults a recorded 0.02 allows max(0.02, 0.05) + 0.05 = 0.10, and a recorded 0.08
    // allows 0.13.
    auto allowed = [&](double score) { return std::max(score, options.pass) + options.margin; };
    for (const auto& [key, score] : expected.pages) {
        auto it = measured.find(key);
        if (it == measured.end() || it->second > allowed(score)) {
            lost.push_back(key);
            continue;
        }
        // Takes the new fraction, not the recorded one; only --update uses it, so an update moves
        // the recorded score up or down.
        kept[key] = it->second;
        if (it->second > options.pass) withinMargin.push_back(key);
    }
    size_t newMatches = 0;
    for (const PageKey& key : matching) newMatches += expected.pages.count(key) ? 0 : 1;
    std::cout << "render_compare: " << pagesChecked << " pages in " << files.size() << " files, " << matching.size()
              << " match (differing fraction <= " << Fixed(options.pass, 3) << ", " << options.dpi << " dpi)";
    if (!options.expected.empty()) {
        std::cout << "; listed " << expected.pages.size() << ", " << lost.size() << " of them regressed (margin "
                  << Fixed(options.margin, 3) << "), " << withinMargin.size() << " match only within the margin, "
                  << newMatches << " unlisted pages match";
    }
    std::cout << "\n";
    for (const PageKey& key : withinMargin) {
        std::cout << "within margin: " << key.first << " " << key.second << " " << Fixed(measured[key], 4)
                  << " (recorded " << Fixed(expected.pages[key], 4) << ")\n";
    }
    // Reads the recorded scores from expected.pages, so it must run before --update replaces that
    // map.
    auto reportLost = [&](const char* what) {
        for (const PageKey& key : lost) {
            auto it = measured.find(key);
            std::cout << what << key.first << " " << key.second << " "
                      << (it == measured.end() ? std::string("(not checked)")
                                               : Fixed(it->second, 4) + " (recorded " +
                                                     Fixed(expected.pages[key], 4) + ", allowed " +
                                                     Fixed(allowed(expected.pages[key]), 4) + ")")
                      << "\n";
        }
    };

    if (options.update) {
        // A list that already has leading comments keeps them; the standard ones are only for a
        // list without.
        if (!expected.header.size()) {
            expected.header = {
                "# Pages known to match their PDF in the render comparison, one \"FILE PAGE SCORE\" a line:",
                "# SCORE is the differing fraction when render_compare --update wrote it. A listed",
                "# page fails when its fraction exceeds max(SCORE, --pass) + --margin."};
        }
        reportLost("dropped: ");
        // emplace leaves pages already in kept as they are and adds just the matches that were not
        // listed.
        for (const PageKey& key : matching) kept.emplace(key, measured[key]);
        expected.pages = kept;
        if (!WriteExpected(options.expected, expected)) {
            std::cerr << "render_compare: cannot write " << options.expected << "\n";
            return 2;
        }
        std::cout << "render_compare: wrote " << expected.pages.size() << " pages to " << options.expected << "\n";
        // An update succeeds even when pages were dropped; the lines printed above are what tells
        // of them.
        return 0;
    }
    reportLost("REGRESSED: ");
    return lost.empty() ? 0 : 1;
}
