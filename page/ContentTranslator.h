#pragma once
// Translates content streams (of a page, form, tiling pattern or Type 3
// glyph) into PostScript for the prolog to execute.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Status.h"
#include "page/ColourStateStack.h"
#include "pdf/OperandStack.h"
#include "pdf/PdfObject.h"
#include "resources/ContentRunner.h"

namespace velpra {

class Document;
class ResourceScope;

class ContentTranslator : public ContentProgram {
public:
    // scope: borrowed, may be null. contents: a reference, a stream or an
    // array of references (borrowed; what is kept is resolved or copied).
    ContentTranslator(Document& doc, ResourceScope* scope, ObjectRef owner, PdfObject contents,
                      uint32_t contentContext);
    ContentTranslator(const ContentTranslator&) = delete;
    ContentTranslator& operator=(const ContentTranslator&) = delete;
    ~ContentTranslator() override;

    // The default colour spaces, then every content stream in order.
    Status Translate() override;
    // Decodes one content stream and interprets it; a failure is recorded
    // with ref.
    Status TranslateStream(ObjectRef ref, PdfObject stream);
    // The content-stream loop over decoded bytes.
    Status InterpretContent(const uint8_t* data, uint32_t length);

    // Runs action once during the next Translate, after the first operator
    // of the stream ref that ends at or beyond offset of its decoded data.
    void BreakAt(ObjectRef ref, uint32_t offset, std::function<Status()> action);

    // During the next Translate, the Do operators that end at these offsets
    // of their streams' decoded data paint nothing (what they paint is in a
    // flattened image).
    void SkipDoAt(std::vector<std::pair<ObjectRef, uint32_t>> places);

    ResourceScope* Scope() const { return scope_; }
    uint32_t ContentContext() const { return context_; }
    uint32_t StreamCount() const { return static_cast<uint32_t>(streams_.size()); }

private:
    struct ContentStream {
        ObjectRef ref;
        OwnedObject stream;
    };
    struct SimpleOperator;

    void AddStream(ObjectRef ref, OwnedObject stream);
    Status WriteDefaultColorSpaces();
    Status HandleToken(PdfObject token, const uint8_t* data, uint32_t length, uint32_t* position);
    // Tolerant mode: whether the failure code of the operator or token that
    // began at start is skipped (recorded as the content's problem, the
    // operands dropped) instead of ending the content. errorsBefore: whether
    // the session's record held an error before the operator ran.
    bool SkipProblem(int32_t code, const uint8_t* data, uint32_t length, uint32_t start, bool errorsBefore);
    void PushOperand(PdfObject operand);
    Status RunOperator(int32_t code);

    // Operand access: entry k (0 = lowest) of the top n; removal releases.
    PdfObject Operand(uint32_t n, uint32_t k) const;
    void RemoveOperands(uint32_t n);
    bool AllNumbers(uint32_t n) const;
    // Writes text in one call, long lines broken.
    Status Emit(std::string& text);
    // Writes text as the pieces ending at ends, long lines broken.
    Status EmitPieces(std::string& text, std::vector<size_t>& ends);

    // Graphics operators (OperatorTable.cpp).
    Status WriteSimple(const SimpleOperator& op);
    Status SaveState();
    Status RestoreState();
    Status SetDash();
    Status SetIntent();
    Status SetExtGState();
    Status SetColorSpace(bool stroke);
    Status SetColor(bool stroke);
    Status SetColorNamed(bool stroke);
    Status PaintXObject();
    Status PaintShading();
    Status DropMarkedContent(uint32_t n);
    // BMC and BDC open a marked-content sequence, EMC closes it; a BDC whose
    // optional content does not print hides what it encloses.
    Status BeginMarkedContent(bool withProperties);
    Status EndMarkedContent();
    bool HidesContent(PdfObject tag, PdfObject properties);
    // The operators that paint, inside hidden marked content: paths end
    // without paint (a pending clip still applies), text advances unseen,
    // XObjects and shadings are not painted. Sets *handled when code is one.
    Status RunHidden(int32_t code, bool* handled);
    Status ShowHidden(int32_t code);
    Status BeginInlineImage();
    Status TranslateInlineImageAt(const uint8_t* data, uint32_t length, uint32_t* position);

    // Text operators (TextOperators.cpp).
    Status SetTextRender();
    Status SetFont();
    Status ShowString(const char* closing);
    Status ShowSpacedString();
    Status ShowArray();
    Status PassThrough();

    Document& doc_;
    ResourceScope* scope_ = nullptr;
    uint32_t context_ = 0;
    std::vector<ContentStream> streams_;
    OperandStack operands_;
    ColourStateStack colour_;
    ObjectRef currentRef_;  // the stream being interpreted
    // q's of this translation counted in doc.recursion.saveNesting, and q's
    // beyond the limit that were ignored (their Q's are ignored too).
    uint32_t ownSaves_ = 0;
    uint32_t ignoredSaves_ = 0;
    // Whether the content's path has a current point (after m or re, until
    // it is painted or ended with n).
    bool currentPoint_ = false;
    // The open marked-content sequences (true: hidden), those opened beyond
    // the depth kept (their EMC's close nothing kept), and how many open
    // sequences are hidden.
    std::vector<bool> markedContent_;
    uint32_t markedOverflow_ = 0;
    uint32_t hiddenSequences_ = 0;
    // BreakAt's request, until it has run.
    std::function<Status()> breakAction_;
    ObjectRef breakRef_;
    uint32_t breakOffset_ = 0;
    // SkipDoAt's request, until Translate ends.
    std::vector<std::pair<ObjectRef, uint32_t>> skipPlaces_;
};

}  // namespace velpra
