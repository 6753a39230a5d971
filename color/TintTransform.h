#pragma once
// The tint transform of a Separation or DeviceN space: a function in
// dictionary form, held when given directly or registered by reference,
// reached through the registry either way.
// The interpreter wants a procedure there, so the operand is turned into
// one by the prolog's _fproc; a transform of one input becomes a table of
// samples instead (_tproc), built once where the space is defined, since
// the interpreter runs the transform at every colour set.
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;
class Resource;

class TintTransform {
public:
    explicit TintTransform(Document& doc);
    ~TintTransform();
    TintTransform(const TintTransform&) = delete;
    TintTransform& operator=(const TintTransform&) = delete;

    void Build(PdfObject element);
    // Defines the function when needed; true when it stands defined and
    // usable, false when the holder must use a fallback.
    bool Prepare();
    // Appends "<operand> _fproc ", or "<operand> <outputs> _tproc " for one
    // input (Prepare must have succeeded).
    void AppendProcedure(std::string& out, int32_t inputs, int32_t outputs) const;

    // A procedure mapping inputs tints (1 = full colorant) to outputs
    // components, a neutral grey of the summed tints, for a space whose
    // function cannot be used.
    static void AppendFallback(std::string& out, int32_t inputs, int32_t outputs);

private:
    Document& doc_;
    // A function given directly (made by the registry's Function factory).
    std::unique_ptr<Resource> held_;
    PdfObject reference_;
};

}  // namespace velpra
