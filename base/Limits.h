#pragma once
// The limits that keep hostile files bounded, in one table. A document takes
// its table when it is opened; tests and hosts may set their own. Builds with
// VELPRA_LOWER_LIMITS (the sanitizer and fuzz builds) start from lower
// values, so that deep or large inputs reach the limits quickly.
#include <cstdint>

namespace velpra {

struct Limits {
    // Open arrays and dictionaries at one time while parsing, and the depth
    // to which copies and releases descend into nested containers.
    uint32_t nesting = 256;
    // Streams whose indirect Length leads to another stream being parsed.
    uint32_t lengthResolutionDepth = 8;
    // References followed in a row when an object's body is a reference.
    uint32_t referenceChain = 32;
    // Sections of a Prev chain.
    uint32_t crossReferenceSections = 4096;
    // Page-tree depth and node visits.
    uint32_t pageTreeDepth = 256;
    uint32_t pageTreeVisits = 1u << 20;
    // Resources whose building registers further resources, nested.
    uint32_t resourceNesting = 32;
    // Forms inside forms, tiling patterns inside their cells, Type 3 glyphs
    // inside glyphs, and colour spaces or functions inside their own kind.
    uint32_t formDepth = 28;
    uint32_t patternDepth = 8;
    uint32_t glyphDepth = 8;
    uint32_t colorSpaceNesting = 16;
    uint32_t functionNesting = 16;
    // Graphics states one content saves with q at a time; deeper q's (and
    // the Q's that close them) are ignored.
    uint32_t saveNesting = 4096;
    // Bytes one stream may decode to when it is gathered in memory (each
    // stage of a chain of filters counts on its own).
    uint32_t decodedStreamBytes = 256u * 1024u * 1024u;
    // PostScript bytes one part of the output (the document set-up, one
    // page) may take: this many per byte of the file, plus a fixed amount.
    uint32_t outputBytesPerFileByte = 64;
    uint32_t outputBytesPerPart = 64u * 1024u * 1024u;
    // Bytes of parsed objects the document keeps to avoid parsing them again.
    uint32_t objectCacheBytes = 32u * 1024u * 1024u;
    // Bytes of stream data the output may embed (raw or decoded, counted
    // before any text encoding) for one page and for the whole document: a
    // constant plus a multiple of the file's size. Real files repeat and
    // expand their data only so far; a file beyond that is an amplifier.
    uint64_t embeddedPageBytes = uint64_t{32} * 1024 * 1024;
    uint32_t embeddedPageBytesPerFileByte = 256;
    uint64_t embeddedDocumentBytes = uint64_t{1024} * 1024 * 1024;
    uint32_t embeddedDocumentBytesPerFileByte = 1024;
    // Sample bytes of one flattened area: a larger one is rendered at a
    // lower resolution.
    uint32_t flattenedSampleBytes = 96u * 1024u * 1024u;

    // The table in force when nothing else is said: the values above, or the
    // lowered ones of a VELPRA_LOWER_LIMITS build.
    static Limits Defaults();
};

}  // namespace velpra
