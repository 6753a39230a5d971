// velpra.hpp - C++ interface of the VELPRA PDF to PostScript converter.
//
// One Converter is one session: it loads the codec module once and converts
// one document at a time, in the order the document's PostScript needs:
//
//   velpra::Converter converter({.codecDirectory = "/usr/lib/velpra/"});
//   converter.Open("in.pdf", output);     // DSC header and prolog
//   converter.PageCount();
//   converter.WriteGlobalResources();     // document-level resources, %%EndSetup
//   converter.WritePage(n);               // any pages, any order, repeats allowed
//   converter.Close();                    // %%Trailer, %%EOF
//
// Results are 0 or a negative VELPRA_Status code (velpra.h); a non-zero value
// returned by the output function is passed back unchanged. The first error
// of the converter is kept with its message (FirstError). Converters share
// nothing: separate converters may run on separate threads at the same time.
// One converter is used from one thread at a time, and is not re-entrant:
// Open, WriteGlobalResources and WritePage called from inside its output
// function return -1 and change nothing, Close does nothing there, and the
// converter must not be destroyed there. Pages, the set-up and failures
// behave as told for the C interface in velpra.h.
//
// This interface is linked statically (library velpra_static); the shared
// library exports only the C interface of velpra.h.
#ifndef VELPRA_HPP
#define VELPRA_HPP

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velpra.h"

namespace velpra {

// Receives each piece of PostScript. Return 0 to go on; any other value stops
// the call in progress, which returns it.
using OutputFunction = std::function<int32_t(const uint8_t* bytes, uint32_t length)>;

struct ConverterOptions {
    // Folder holding the codec module; its file name is appended unchanged,
    // so the text ends with a path separator.
    std::string codecDirectory;
};

// Pages first to last, 1-based; first > last runs downwards.
struct PageRun {
    uint32_t first = 0;
    uint32_t last = 0;
};

// The sheets to ask the printer for. By default the host owns the media and
// the document asks for nothing.
struct MediaOptions {
    // Each page's set-up asks for its sheet with setpagedevice (guarded by
    // stopped, within %%BeginFeature: *PageSize), and the header lists the
    // sheets in %%DocumentMedia.
    bool request = false;
    // A fixed sheet in points (letter 612 x 792, A4 595 x 842); 0 by 0 gives
    // every page a sheet of its own size, its lower-left corner at 0 0.
    float width = 0;
    float height = 0;
    bool shrink = true;   // pages larger than a fixed sheet are scaled down to fit
    bool expand = false;  // pages smaller than a fixed sheet are scaled up to fit
    bool center = true;   // pages are centred on a fixed sheet, else at its lower left
    bool duplex = false;  // the document set-up asks for two-sided printing
    bool tumble = false;  // with duplex: turned over at the short edge
};

struct OpenOptions {
    // User or owner password of an encrypted document, as bytes (UTF-8 for
    // the AES-256 revisions); empty for none. Unlike the C interface's
    // 40-byte record it may be longer, up to 1024 bytes (longer ones are
    // refused with -4068); what a revision does not use is cut: RC4 and
    // AES-128 documents use the first 32 bytes, AES-256 documents the first
    // 127 of the prepared UTF-8 text.
    std::string password;
    // Damaged content (bytes that are not tokens, operators with missing or
    // wrong operands, resources that do not exist, streams that break off)
    // is skipped and the page completes; the first problem of each page is
    // recorded. Off, a damaged page ends with its code.
    bool tolerant = false;
    // Pages that paint with transparency (constant alpha, soft masks, blend
    // modes, knockout groups) have the covered area rendered to an image at
    // flattenDpi, when the flattening module is in the codec directory.
    // Off, or without the module, such marks are painted opaque.
    bool flatten = true;
    uint32_t flattenDpi = 300;
    // The output is a document of its own (a file, a print pipeline) rather
    // than part of a host's job: the header names the title, creation date,
    // language level and kind of data, the prolog and set-up are bracketed
    // by %%BeginProlog/%%EndProlog and %%BeginSetup, and each page's %%Page:
    // comment has the page's label (from the document's page labels, else
    // its number) and its ordinal in the file, 1, 2, 3 ... in the order
    // written.
    bool standalone = false;
    // With standalone: the document is one page of Encapsulated PostScript
    // ("%!PS-Adobe-3.0 EPSF-3.0", the page's bounding box); no media is asked
    // for, whatever media says.
    bool eps = false;
    // The pages that will be written, in this order, when known at Open, as
    // runs first..last (first > last runs downwards; numbers outside the
    // document are left out): %%Pages, the bounding box and the media
    // comments count these. Empty: every page of the document.
    std::vector<PageRun> pages = {};
    // When set, called once by Open with the document's page count, before
    // the header is written; what it returns takes the place of pages.
    std::function<std::vector<PageRun>(uint32_t pageCount)> selectPages = {};
    MediaOptions media = {};
    // The PostScript language level the output is written for: 3, or 2 for
    // printers without Level 3 (every other value means 3). Level 2 output
    // uses only Level 2 filters and operators outside prolog code that tests
    // the interpreter's level: data is LZW- or ASCII85-encoded instead of
    // Flate, reused data is held in strings instead of reusable stream
    // files, ICC profiles that need table spaces use their alternate space,
    // and masked images paint inside a clip made of their mask.
    // Without Level 3 the interpreter paints function-based, axial and
    // radial shadings (also as patterns) in steps, DeviceN colours in their
    // alternate space, and no mesh shadings or DeviceN images.
    uint32_t languageLevel = 3;
};

struct ErrorRecord {
    int32_t code = 0;          // 0 when nothing went wrong
    std::string message;       // in the user's language
    uint32_t fileOffset = 0;   // of the object the error is about; 0 for none
    std::vector<uint8_t> excerpt;  // bytes showing where; at most 32
    // A clearer account where the code says little, in English, else empty:
    // for -4068 "wrong password" or "printing not permitted without the
    // owner password"; for -4091 which security handler, revision or crypt
    // filter the file names, or which entry is damaged.
    std::string detail;
};

class Converter {
public:
    explicit Converter(const ConverterOptions& options);
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // Closes an open document without writing its trailer.
    ~Converter();

    // 0 when the codec module was loaded, else its code (-4089 or -4078).
    int32_t Status() const;

    // Completes an open document first, then opens path and writes the
    // header and prolog through output.
    int32_t Open(const std::string& path, OutputFunction output, const OpenOptions& options = {});
    bool IsOpen() const;
    uint32_t PageCount() const;
    int32_t WriteGlobalResources();
    // Page pageNumber (1-based); a number outside the document writes nothing.
    int32_t WritePage(uint32_t pageNumber);
    // Writes the trailer and closes the document.
    void Close();

    // Whether the flattening module was loaded with the codec module.
    bool CanFlatten() const;
    // Pages of the open document whose transparency was painted opaque, and
    // pages flattened below the resolution asked for to stay within the
    // memory budget; counted as they are written (0 with no open document).
    uint32_t ApproximatedTransparencyPages() const;
    uint32_t CoarserFlattenedPages() const;

    // The first error of this converter; later errors do not replace it.
    ErrorRecord FirstError() const;
    // With OpenOptions::tolerant: the first problem of damaged content that
    // the last WritePage (or WriteGlobalResources) skipped, code 0 when there
    // was none. Each of those calls starts with no problem; the problems
    // skipped never reach FirstError.
    ErrorRecord PageProblem() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velpra

#endif  // VELPRA_HPP
