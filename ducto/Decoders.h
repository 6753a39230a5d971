#pragma once

#include "ducto/Decoder.h"

#include <memory>

namespace velpra::ducto {

// Factories of the decoders; each returns null when its parameters
// cannot be honoured.
std::unique_ptr<Decoder> makeAsciiHexDecoder(void* context, DuctoRead read);
std::unique_ptr<Decoder> makeAscii85Decoder(void* context, DuctoRead read);
std::unique_ptr<Decoder> makeLzwDecoder(void* context, DuctoRead read);
std::unique_ptr<Decoder> makeFlateDecoder(void* context, DuctoRead read);
std::unique_ptr<Decoder> makeRunLengthDecoder(void* context, DuctoRead read);
std::unique_ptr<Decoder> makeCcittFaxDecoder(const DuctoCcittParameters* parameters, void* context, DuctoRead read);
std::unique_ptr<Decoder> makeDctDecoder(const DuctoDctParameters* parameters, void* context, DuctoRead read);
// Null as well when the module was built without the library of the format.
std::unique_ptr<Decoder> makeJbig2Decoder(const DuctoJbig2Parameters* parameters, void* context, DuctoRead read);
std::unique_ptr<Decoder> makeJpxDecoder(const DuctoJpxParameters* parameters, void* context, DuctoRead read);

// Whitespace as the PostScript and PDF scanners know it.
inline bool isFilterWhitespace(uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace velpra::ducto
