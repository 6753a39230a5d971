#pragma once
// The one tokenizer of all PDF syntax: objects of the file and content
// streams. Stateless: each call reads one token from the front of the data.
#include <cstdint>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

// Result flags of Scan.
inline constexpr uint32_t kScanEnd = 0x0001;    // the data is exhausted
inline constexpr uint32_t kScanToken = 0x0010;  // *token holds a token
inline constexpr uint32_t kScanError = 0xFF00;  // the text cannot be tokenized

// Operator codes of the structural keywords.
inline constexpr int32_t kOpArrayEnd = OperatorCode("]");       // 93
inline constexpr int32_t kOpDictionaryEnd = OperatorCode(">>");  // 15934
inline constexpr int32_t kOpProcedureBegin = OperatorCode("{");
inline constexpr int32_t kOpProcedureEnd = OperatorCode("}");

// The white space of PDF syntax: NUL, HT, LF, FF, CR, space and BS.
bool IsScanWhiteSpace(uint8_t byte);

// Reads one token from data[0..length). *consumed receives the bytes used,
// counted from data; the caller advances by it and calls again. A call that
// only skips white space or a comment gives neither kScanToken nor
// kScanError. Every call that does not report kScanEnd consumes at least one
// byte; a kScanError call consumes the white space before the failing token
// and the token's first byte, so the bytes after *consumed show the fault.
//
// Tokens: numbers (Integer or Real), literal and hexadecimal strings in their
// source form, names (NameIds, "#xx" decoded), marks for "[" and "<<", and
// keywords for everything else, including "]", ">>", "{" and "}". A string
// longer than a String block can hold is read completely and gives the null
// object as its token. Names enter the document's name table; strings are
// blocks of its pool that the caller takes over with the token.
uint32_t Scan(Document& doc, const uint8_t* data, uint32_t length, PdfObject* token,
              uint32_t* consumed);

// How many bytes a reader of damaged content skips at data, the first byte of
// a token Scan could not read: a literal string that never ends runs to the
// end of the data, an over-long name or keyword is skipped whole, any other
// byte (a lone ")" or ">") alone. At least 1 unless length is 0.
uint32_t UnscannableLength(const uint8_t* data, uint32_t length);

}  // namespace velpra
