#pragma once
// FunctionType 3: sub-functions over the parts of the domain, always
// written as a function dictionary.
#include <memory>
#include <vector>

#include "base/Status.h"
#include "graphics/FunctionResource.h"

namespace velpra {

class StitchingFunction : public FunctionResource {
public:
    StitchingFunction(Document& doc, PdfObject naming, OwnedObject object, bool procedureForm);
    ~StitchingFunction() override;
    Status Output(const std::string& prefix) override;

    size_t SubFunctionCount() const { return held_.size(); }

private:
    Status AppendSubFunction(std::string& text, size_t index);

    // One entry per element of Functions: the function given directly, or
    // the reference of one given by reference.
    std::vector<std::unique_ptr<FunctionResource>> held_;
    std::vector<PdfObject> references_;
};

}  // namespace velpra
