#pragma once
// A 64-bit hash of what a PDF value says: equal values hash alike whatever
// pool blocks hold them (dictionary entries in any order); references hash
// by the object they name, streams by their data's place and dictionary.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

uint64_t ContentHash(const Document& doc, PdfObject value);

}  // namespace velpra
