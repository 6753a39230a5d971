#pragma once
// Which class makes the resources of each kind: the one place that knows
// every kind, so the registry needs none of them.
namespace velpra {

class Document;
class ResourceRegistry;

// Gives registry the factories of every kind, making objects of doc.
void InstallResourceFactories(ResourceRegistry& registry, Document& doc);

}  // namespace velpra
