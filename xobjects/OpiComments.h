#pragma once
// OPI comments around a proxy image or form: the high-resolution image an
// OPI server downstream puts in place of the proxy, in the comment
// conventions of OPI 1.3 or 2.0.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/Status.h"
#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class OpiComments {
public:
    // opi: the OPI dictionary.
    OpiComments(Document& doc, OwnedObject opi) : doc_(doc), opi_(std::move(opi)) {}
    OpiComments(const OpiComments&) = delete;
    OpiComments& operator=(const OpiComments&) = delete;
    virtual ~OpiComments();

    // Called in this order, with the proxy's PostScript between the
    // comments and the end.
    virtual Status WriteBegin() = 0;
    virtual Status WriteEnd() = 0;
    virtual Status WriteComments() = 0;

    // The comment text WriteComments writes.
    virtual std::string CommentText() const = 0;

protected:
    Document& doc_;
    OwnedObject opi_;
};

class Opi13Comments : public OpiComments {
public:
    using OpiComments::OpiComments;
    Status WriteBegin() override;
    Status WriteEnd() override;
    Status WriteComments() override;
    std::string CommentText() const override;
};

class Opi20Comments : public OpiComments {
public:
    using OpiComments::OpiComments;
    Status WriteBegin() override;
    Status WriteEnd() override;
    Status WriteComments() override;
    std::string CommentText() const override;
};

// The comments for an OPI value (resolved when a reference; a direct one is
// copied), or null for anything but a dictionary with a 1.3 or 2.0 entry.
std::unique_ptr<OpiComments> CreateOpi(Document& doc, PdfObject value);

}  // namespace velpra
