#pragma once
// A composite font: one CIDFont descendant with a CMap, established under
// the resource name by the prolog's TZzero.
#include <memory>
#include <string>

#include "base/Status.h"
#include "fonts/CMapResource.h"
#include "fonts/CidFont.h"
#include "fonts/FontResource.h"

namespace velpra {

class Type0Font : public FontResource {
public:
    // fontDict: resolved. Registers an embedded CMap.
    Type0Font(Document& doc, PdfObject reference, OwnedObject fontDict);
    ~Type0Font() override;

    Status Output() override;

    const CidFont* Descendant() const { return descendant_.get(); }
    // The named CMap, or the registry's object for an embedded one (null
    // when neither exists).
    CMapResource* CMap() const;
    // The TZzero line; empty when the font has no CMap.
    std::string TzZeroLine() const;

private:
    Status WriteMetrics(bool vertical);
    Status WriteType0Dictionary(const CMapResource* cmap);
    // For a descendant of the Identity collection that is not embedded: the
    // font TZuni makes from the characters ToUnicode gives its CIDs, used
    // when the printer has no CIDFont of that name.
    Status WriteUnicodeFont(const CMapResource* cmap);

    std::unique_ptr<CMapResource> cmap_;
    PdfObject cmapRef_;
    std::unique_ptr<CidFont> descendant_;
};

}  // namespace velpra
