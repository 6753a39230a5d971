#pragma once
// Rebuilding the cross-reference table of a damaged file by scanning it for
// object headers, as readers of real-world files must.
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Refills doc.xref from the objects found in the file (the last definition
// of a number wins, as in incremental updates) and returns a trailer
// dictionary for the document-level values: the last
// "trailer" dictionary with a Root, else the dictionary of the last
// cross-reference stream, else one made up with the Root of the first
// catalog found; null when there is none.
OwnedObject RebuildCrossReference(Document& doc);

}  // namespace velpra
