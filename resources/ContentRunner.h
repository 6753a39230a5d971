#pragma once
// How resources that hold content (forms, tiling patterns, Type 3 glyph
// procedures) have it translated, without knowing the translator.
#include <cstdint>
#include <memory>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class ResourceScope;

// One translation of content, run as often as the resource is painted.
class ContentProgram {
public:
    ContentProgram() = default;
    ContentProgram(const ContentProgram&) = delete;
    ContentProgram& operator=(const ContentProgram&) = delete;
    virtual ~ContentProgram() = default;

    // Writes the PostScript of the content.
    virtual Status Translate() = 0;
};

class ContentRunner {
public:
    ContentRunner() = default;
    ContentRunner(const ContentRunner&) = delete;
    ContentRunner& operator=(const ContentRunner&) = delete;
    virtual ~ContentRunner() = default;

    // A program for contents (a reference, a stream or an array of
    // references; borrowed) of owner, with the resources of scope (borrowed,
    // may be null), run in contentContext (kContextForm, kContextPattern or
    // kContextGlyph).
    virtual std::unique_ptr<ContentProgram> Make(ResourceScope* scope, ObjectRef owner,
                                                 PdfObject contents, uint32_t contentContext) = 0;
};

}  // namespace velpra
