#pragma once
// Inline images (BI ... ID data EI in a content stream), written for the
// prolog's BI, ID and EI: the dictionary with full key names and
// PostScript-ready values, the data as ASCII85 or ASCIIHex text. In a page's
// own content the data follows ID in the file; in content that becomes a
// procedure (forms, pattern cells, glyphs) it is a DataSource procedure.
#include <cstdint>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;
class OperandStack;
class ResourceScope;

// At ID: takes the image dictionary's entries above the nearest mark of
// operands (with the mark; one entry when there is none), writes the whole
// image from "BI" to "EI" and reports in *consumed how many of the bytes
// after the ID keyword (data[0] is the white space that ended it) belong to
// the image: the content loop goes on at data + *consumed, which is the EI
// keyword when the content has one.
Status TranslateInlineImage(Document& doc, OperandStack& operands, ResourceScope* scope,
                            uint32_t contentContext, const uint8_t* data, uint32_t length, uint32_t* consumed);

}  // namespace velpra
