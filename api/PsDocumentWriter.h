#pragma once
// The document frame of one open file: builds the page list and the resource
// registry at open, writes the header and prolog, the end of the set-up, the
// pages and the trailer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "page/PageList.h"

namespace velpra {

class ContentRunner;
class Document;
class OutputMeter;
class PageList;
class ResourceRegistry;

// The sheets the pages are printed on, for a document that asks the device
// for them (by default the host owns the media and nothing is asked).
struct MediaRequest {
    bool request = false;
    // A fixed sheet in points; 0 by 0 asks for each page's own size.
    float width = 0, height = 0;
    bool shrink = true;   // pages larger than a fixed sheet are scaled down
    bool expand = false;  // pages smaller than a fixed sheet are scaled up
    bool center = true;   // pages are centred on a fixed sheet
    bool duplex = false;
    bool tumble = false;  // the sheet turns over at its short edge
};

// What the writer knows of the document's use before its header is written.
// The default is a host's job: the host may write any pages, in any order.
struct DocumentFrame {
    // A document that stands alone (a file, a print pipeline): the header
    // names its title, creation date, language level and data, the prolog and
    // set-up are bracketed, and each %%Page: comment has the page's label and
    // its ordinal in the file.
    bool standalone = false;
    bool eps = false;  // one page of Encapsulated PostScript
    // The pages that will be written, as runs first..last (downwards when
    // first > last), when known at open: %%Pages and the bounding box count
    // these. select, when set, gives them from the page count instead.
    bool pagesKnown = false;
    std::vector<std::pair<uint32_t, uint32_t>> pages;
    std::function<std::vector<std::pair<uint32_t, uint32_t>>(uint32_t pageCount)> select;
    MediaRequest media;
};

class PsDocumentWriter {
public:
    explicit PsDocumentWriter(Document& doc, DocumentFrame frame = {});
    PsDocumentWriter(const PsDocumentWriter&) = delete;
    PsDocumentWriter& operator=(const PsDocumentWriter&) = delete;
    virtual ~PsDocumentWriter();

    // Creates the page list and the registry, walks the page tree from the
    // file's Pages, then writes the document header and prolog.
    Status Begin();
    uint32_t PageCount() const;
    // Document-level resources, then the end of the set-up; once the set-up
    // is ended, nothing. A failure other than the host's refusal still ends
    // the set-up, so that the pages after it stand outside it.
    Status OutputGlobalResources();
    // A page asked for before the set-up is ended ends it first.
    Status OutputPage(uint32_t pageNumber);
    // Trailer (result dropped), then releases pages and resources.
    void End();

    Status WriteDocumentHeader();
    Status WriteSetupEnd();
    Status WriteDocumentTrailer();

    PageList* Pages() { return pageList_.get(); }
    ResourceRegistry* Registry() { return registry_.get(); }

private:
    void DropRegistry();
    void StartOutputPart();

    std::string HeaderComments();
    // The set-up's request for two-sided printing; empty when none is asked.
    std::string DuplexFeature() const;
    // Pages 1..count, marked when they will be written (all of them when
    // the pages are not known), and how many pages will be written.
    std::vector<bool> ChosenPages(uint64_t& written) const;
    // Where page n lands on its sheet: the sheet's size and the matrix that
    // places the page's output box on it.
    struct Placement {
        double sheetWidth = 0, sheetHeight = 0;
        // [a b c d e f]: scaled, moved and, for a page that fits its sheet
        // only so, turned a quarter counter-clockwise.
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        bool IsIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
        // The box that holds box once placed.
        Box Apply(const Box& box) const;
    };
    Placement PlacementOf(const Box& outputBox) const;
    // The box of page that is put on a sheet: the view box for a document of
    // its own that asks for its sheets, else the output box.
    Box SheetBoxOf(const Page& page) const;
    PageFrame MediaFrame(uint32_t pageNumber) const;

    Document& doc_;
    DocumentFrame frame_;
    uint32_t pagesWritten_ = 0;  // %%Page: comments written, for the ordinals
    std::unique_ptr<PageList> pageList_;
    std::unique_ptr<ResourceRegistry> registry_;
    std::unique_ptr<ContentRunner> contentRunner_;
    std::shared_ptr<OutputMeter> meter_;
    bool setupEnded_ = false;
    bool documentSaved_ = false;  // the header wrote the document's save
};


}  // namespace velpra
