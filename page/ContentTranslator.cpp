// Placeholder implementation: translates nothing. Replaced by the translator.
#include "page/ContentTranslator.h"

namespace velpra {

ContentTranslator::ContentTranslator(ResourceScope*, ObjectRef, PdfObject, uint32_t) {}
ContentTranslator::~ContentTranslator() = default;
int32_t ContentTranslator::Translate() { return 0; }

}  // namespace velpra
