/*
 * Makes a new ContentTranslator over the runner's document for the given scope, owner and
 * contents, and passes its ownership to the caller.
 */
#include "page/TranslatingContentRunner.h"

#include "page/ContentTranslator.h"

namespace velpra {

std::unique_ptr<ContentProgram> TranslatingContentRunner::Make(ResourceScope* scope, ObjectRef owner,
                                                               PdfObject contents, uint32_t contentContext) {
    return std::make_unique<ContentTranslator>(doc_, scope, owner, contents, contentContext);
}

}  // namespace velpra
