#pragma once
// Translates content streams into PostScript for the prolog to execute.
#include <cstdint>

namespace velpra {

class ContentTranslator {
public:
    virtual ~ContentTranslator() = default;
    virtual int32_t Translate() { return 0; }
};

}  // namespace velpra
