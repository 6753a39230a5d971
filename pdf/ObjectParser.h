#pragma once
// Turns the bytes at an offset into one PdfObject: indirect-object headers,
// references, containers, the end keywords and streams (whose data is not
// read, only located). The parser keeps no state between calls.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;
class OperandStack;

struct ParseContext {
    // Whether the stream keyword builds a Stream. Only objects read from the
    // file itself have stream data; elsewhere the keyword ends the parse with
    // the null object.
    bool allowStreams = true;
    // File offset of data[0]: stream data offsets are file offsets.
    uint32_t baseOffset = 0;
    // A trailer ends with its dictionary: what follows may be the next
    // section rather than startxref.
    bool endAtFirstDictionary = false;
};

// Parses the object that starts at data[offset], reading at most up to
// data[size - 1]; the parse ends at endobj, startxref, stream or the end of
// the data. The result is owned by the caller; everything else the parse
// built is released. The stack is cleared at the start and at the
// end. A tokenizer failure records kErrScan with the bytes at the failing
// position and gives the value read last. More open arrays and dictionaries
// than the document's nesting limit give the null object.
OwnedObject ParseObjectInBuffer(Document& doc, const uint8_t* data, uint32_t size, uint32_t offset,
                                OperandStack& stack, const ParseContext& context);

// The object at a byte offset of the document's file, parsed with its
// operand stack. The null object without file bytes or at or beyond their end.
OwnedObject ParseObjectAt(Document& doc, uint32_t offset);

// The trailer dictionary that starts at offset of the document's file.
OwnedObject ParseTrailerAt(Document& doc, uint32_t offset);

}  // namespace velpra
