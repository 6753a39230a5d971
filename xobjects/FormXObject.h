#pragma once
// Form XObjects: defined once as a Form resource whose PaintProc holds the
// translated content and painted with EF; a form holding a large image
// (directly or through nested forms) is translated again in line at every
// Do instead.
#include <array>
#include <cstdint>
#include <memory>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "xobjects/XObjectResource.h"

namespace velpra {

class ContentProgram;
class OpiComments;
class ResourceScope;

class FormXObject : public XObjectResource {
public:
    // stream: the resolved form stream.
    FormXObject(Document& doc, PdfObject reference, OwnedObject stream);
    ~FormXObject() override;

    Status Define() override;
    Status Paint(uint32_t contentContext, bool mask) override;
    bool IsLarge() const override { return large_; }
    // Stored content bytes above which a form is painted in line.
    static constexpr uint32_t kMaxPredefinedContentBytes = 64 * 1024;

    // For annotation appearances.
    Status RunContent();
    Status DefineFormResources();
    void GetMatrix(float matrix[6]) const;
    void GetBBox(float bbox[4]) const;

    bool HasResources() const { return hasResources_; }
    ResourceScope* Scope() const { return scope_; }

private:
    // The content's translation for the form's scope (null when the document
    // has no content runner).
    std::unique_ptr<ContentProgram> MakeProgram();
    // The scope the content runs in: the form's own, or for a form without
    // Resources the page's (taken now); the program follows it.
    ContentProgram* ProgramForUse();
    // Runs the content in its current scope (nothing without a program).
    Status TranslateContent();
    Status WriteFormDefinition();
    Status PaintInLine();

    OwnedObject stream_;
    bool hasResources_ = false;
    std::unique_ptr<ResourceScope> ownScope_;
    ResourceScope* scope_ = nullptr;
    std::unique_ptr<ContentProgram> program_;
    ResourceScope* programScope_ = nullptr;
    std::unique_ptr<OpiComments> opi_;
    bool large_ = false;
    std::array<float, 6> matrix_{1, 0, 0, 1, 0, 0};
    std::array<float, 4> bbox_{};
};

}  // namespace velpra
