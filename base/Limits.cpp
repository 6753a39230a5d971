/*
 * Builds the table of limits from the member initializers in the header, then overwrites most of
 * them when VELPRA_LOWER_LIMITS is defined. lengthResolutionDepth is not lowered and stays at 8.
 */
#include "base/Limits.h"

namespace velpra {

Limits Limits::Defaults() {
    Limits limits;
#if defined(VELPRA_LOWER_LIMITS)
    limits.nesting = 64;
    limits.referenceChain = 16;
    limits.crossReferenceSections = 256;
    limits.pageTreeDepth = 64;
    limits.pageTreeVisits = 1u << 16;
    limits.resourceNesting = 16;
    limits.formDepth = 12;
    limits.patternDepth = 4;
    limits.glyphDepth = 4;
    limits.colorSpaceNesting = 8;
    limits.functionNesting = 8;
    limits.saveNesting = 256;
    limits.decodedStreamBytes = 64u * 1024u * 1024u;
    limits.objectCacheBytes = 8u * 1024u * 1024u;
    limits.outputBytesPerFileByte = 16;
    limits.outputBytesPerPart = 16u * 1024u * 1024u;
    // The constant and the per-byte factor add up: a 1 MiB file may embed 8 + 64 = 72 MiB per page
    // here, against 32 + 256 = 288 MiB normally.
    limits.embeddedPageBytes = uint64_t{8} * 1024 * 1024;
    limits.embeddedPageBytesPerFileByte = 64;
    limits.embeddedDocumentBytes = uint64_t{32} * 1024 * 1024;
    limits.embeddedDocumentBytesPerFileByte = 256;
    limits.flattenedSampleBytes = 16u * 1024u * 1024u;
#endif
    return limits;
}

}  // namespace velpra
