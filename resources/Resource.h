#pragma once
// The common root of every resource object the registry owns, and the
// naming scheme all resources share.
#include <cstdint>
#include <string>

#include "pdf/PdfObject.h"

namespace velpra {

class Resource {
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    virtual ~Resource() = default;
};

// Appends "/N<number>" (generation 0) or "/N<number>-<generation>" for the
// reference naming.
void AppendResourceName(std::string& out, PdfObject naming);

// A name for a resource given directly (without a reference), unique among
// the resources of the open file: "/NI<serial>".
void AppendInlineResourceName(std::string& out, uint32_t serial);
// The next serial for AppendInlineResourceName (from the open file's registry,
// else from a process-wide counter).
uint32_t NextInlineResourceSerial();

}  // namespace velpra
