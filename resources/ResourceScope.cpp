// Placeholder implementation: an empty scope. Replaced by the resource code.
#include "resources/ResourceScope.h"

namespace velpra {

struct ResourceScope::Tables {};

ResourceScope::ResourceScope(PdfObject) : tables_(std::make_unique<Tables>()) {}
ResourceScope::~ResourceScope() = default;
bool ResourceScope::FindColorSpace(NameId, std::string&, ColorSpaceFamily*, uint32_t*) const { return false; }
bool ResourceScope::FindFont(NameId, std::string&) const { return false; }
bool ResourceScope::FindExtGState(NameId, std::string&) const { return false; }
ExtGStateResource* ResourceScope::GetExtGState(NameId) const { return nullptr; }
bool ResourceScope::HasPattern(NameId) const { return false; }
bool ResourceScope::FindPattern(NameId, std::string&, bool*) const { return false; }
int32_t ResourceScope::PaintNamedXObject(NameId, uint32_t) const { return 0; }
int32_t ResourceScope::PaintNamedShading(NameId, uint32_t) const { return 0; }
PdfObject ResourceScope::ReferenceOf(ResourceKind, NameId) const { return MakeNull(); }
int32_t ResourceScope::DefineResources() { return 0; }
int32_t ResourceScope::InstantiatePatterns() { return 0; }
bool ResourceScope::HasLargeXObject() const { return false; }

}  // namespace velpra
