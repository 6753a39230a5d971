#pragma once
// The common root of every resource object the registry owns, and the
// naming scheme all resources share.
#include <cstdint>
#include <string>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "resources/ResourceKinds.h"

namespace velpra {

// What an operand text says about the resource it names, for the kinds
// that have more to say than their name.
struct OperandInfo {
    ColorSpaceFamily family = ColorSpaceFamily::DeviceGray;  // colour spaces
    uint32_t components = 0;                                  // colour spaces
    bool coloured = false;                                    // patterns
};

// What the registry asks of every kind; each kind answers what applies to it.
class Resource {
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    virtual ~Resource() = default;

    // Writes the definition. contentContext: where the resource is used (a
    // shading's definition depends on it).
    virtual Status WriteDefinition(uint32_t contentContext) {
        (void)contentContext;
        return 0;
    }
    // Appends the text content uses to name the resource; info, when given,
    // receives what the kind says about it.
    virtual void AppendOperandText(std::string& out, OperandInfo* info) const {
        (void)out;
        (void)info;
    }
    // Paints the resource where content paints it (XObjects, shadings).
    virtual Status PaintResource(uint32_t contentContext, bool mask) {
        (void)contentContext;
        (void)mask;
        return 0;
    }
    // Defines the resource under its name for the page being set up, where
    // the kind can paint by name what it otherwise writes at each use
    // (shadings). What cannot be defined so is left to the paint.
    virtual Status DefineForPage() { return 0; }
    // Sets the resource up for painting (patterns).
    virtual Status InstantiateResource() { return 0; }
    // Written once for the document as soon as a second page uses it.
    virtual bool ShareAcrossPages() const { return false; }
    // Too large to be kept defined in the printer's memory (XObjects).
    virtual bool IsLargeResource() const { return false; }
    // The last definition failed: nothing usable stands under the name
    // (functions, whose users then fall back to something of their own).
    virtual bool DefinitionFailed() const { return false; }
};

// Appends "/N<number>" (generation 0) or "/N<number>-<generation>" for the
// reference naming.
void AppendResourceName(std::string& out, PdfObject naming);

// A name for a resource given directly (without a reference), unique among
// the resources of the open file: "/NI<serial>".
void AppendInlineResourceName(std::string& out, uint32_t serial);

}  // namespace velpra
