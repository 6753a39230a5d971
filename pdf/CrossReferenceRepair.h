#pragma once
// Rebuilding the cross-reference table of a damaged file by scanning it for
// object headers, as readers of real-world files must.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Whether the bytes at offset (after white space) are the header "n g obj"
// of ref.
bool HoldsObjectHeader(const Document& doc, uint32_t offset, ObjectRef ref);

struct RebuiltTable {
    bool done = false;  // the table was replaced
    // A trailer dictionary for the document-level values: the last "trailer"
    // dictionary with a Root, else the dictionary of the last
    // cross-reference stream with one, else one made up with the Root of the
    // first catalog found; null when there is none.
    OwnedObject trailer;
};

// Refills doc.xref from one scan of the file. The entries of the sections
// already read stay where their offsets hold their objects; every other
// object is taken from the scan (the last definition of a number winning, as
// in incremental updates). Once per file: later calls change nothing. With
// requirePages the table is kept as it was unless the scan finds
// /Type /Page objects.
RebuiltTable RebuildCrossReference(Document& doc, bool requirePages = false);

// Whether ref resolves to a node a page tree starts from: a dictionary
// whose Type is Pages or Page, or one with Kids.
bool IsPageTreeNode(Document& doc, ObjectRef ref);

// After a rebuild with decryption in place: takes the Root of the rebuilt
// trailer when its catalog leads to a page tree, or when the root in use
// has no catalog; keeps the root in use otherwise. Sets doc.pagesRef from
// the chosen catalog (unchanged when neither resolves).
void AdoptRebuiltRoot(Document& doc, PdfObject trailer);

// The repair for a page tree that yields no page: rebuilds the table when
// the file holds page objects, then takes the catalog and its Pages again.
// True when doc.pagesRef is worth walking again.
bool RepairMissingPages(Document& doc);

}  // namespace velpra
