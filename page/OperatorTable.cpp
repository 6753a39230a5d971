// The content operators other than text: the table that dispatches every
// operator code, and the graphics, colour, resource and marked-content
// handlers.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/ErrorInfo.h"
#include "graphics/ExtGStateResource.h"
#include "page/ContentTranslator.h"
#include "page/InlineImage.h"
#include "page/OperatorText.h"
#include "pdf/Document.h"
#include "pdf/OptionalContent.h"
#include "pdf/Tokenizer.h"
#include "ps/PsNames.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourceScope.h"

namespace velpra {

// An operator written back as its numeric operands followed by a fixed
// text, optionally setting the component count of one colour.
struct ContentTranslator::SimpleOperator {
    // Key of the table: entries are ordered by it, and RunOperator's binary search compares
    // nothing else.
    int32_t code;
    uint32_t operands;
    // Written after the operands, and not necessarily the operator's own name: F is written as f.
    // An empty text, as for EI, makes WriteSimple return without output.
    std::string_view text;
    uint32_t fillComponents;    // 0: the fill count is not changed
    uint32_t strokeComponents;  // 0: the stroke count is not changed
};

namespace {

// Takes the table by value and sorts that copy during compilation, so the rows below can be listed
// by subject while std::lower_bound still finds them in ascending code order.
constexpr auto SortedByCode(auto table) {
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    return table;
}

// The array size must be kept in step with the rows. One row too many does not compile, but one
// too few leaves a value-initialised entry with code 0 and an empty text, which is then sorted in
// among the real ones.
template <typename Entry>
constexpr std::array<Entry, 45> MakeSimpleOperators() {
    return SortedByCode(std::array<Entry, 45>{{
        {OperatorCode("cm"), 6, "cm\n", 0, 0},
        {OperatorCode("w"), 1, "w\n", 0, 0},
        {OperatorCode("J"), 1, "J\n", 0, 0},
        {OperatorCode("j"), 1, "j\n", 0, 0},
        {OperatorCode("M"), 1, "M\n", 0, 0},
        {OperatorCode("i"), 1, "i\n", 0, 0},
        {OperatorCode("m"), 2, "m\n", 0, 0},
        {OperatorCode("l"), 2, "l\n", 0, 0},
        {OperatorCode("c"), 6, "c\n", 0, 0},
        {OperatorCode("v"), 4, "v\n", 0, 0},
        {OperatorCode("y"), 4, "y\n", 0, 0},
        {OperatorCode("re"), 4, "re\n", 0, 0},
        {OperatorCode("h"), 0, "h\n", 0, 0},
        {OperatorCode("S"), 0, "S\n", 0, 0},
        {OperatorCode("s"), 0, "s\n", 0, 0},
        {OperatorCode("f"), 0, "f\n", 0, 0},
        {OperatorCode("F"), 0, "f\n", 0, 0},
        {OperatorCode("f*"), 0, "f*\n", 0, 0},
        {OperatorCode("B"), 0, "B\n", 0, 0},
        {OperatorCode("B*"), 0, "B*\n", 0, 0},
        {OperatorCode("b"), 0, "b\n", 0, 0},
        {OperatorCode("b*"), 0, "b*\n", 0, 0},
        {OperatorCode("n"), 0, "n\n", 0, 0},
        {OperatorCode("W"), 0, "W\n", 0, 0},
        {OperatorCode("W*"), 0, "W*\n", 0, 0},
        {OperatorCode("g"), 1, "g\n", 1, 0},
        {OperatorCode("G"), 1, "G\n", 0, 1},
        {OperatorCode("rg"), 3, "rg\n", 3, 0},
        {OperatorCode("RG"), 3, "RG\n", 0, 3},
        {OperatorCode("k"), 4, "k\n", 4, 0},
        {OperatorCode("K"), 4, "K\n", 0, 4},
        {OperatorCode("d0"), 2, "d0\n", 0, 0},
        {OperatorCode("d1"), 6, "d1\n", 0, 0},
        {OperatorCode("BT"), 0, "BT\n", 0, 0},
        {OperatorCode("ET"), 0, "ET\n", 0, 0},
        {OperatorCode("Tc"), 1, "Tc\n", 0, 0},
        {OperatorCode("Tw"), 1, "Tw\n", 0, 0},
        {OperatorCode("Tz"), 1, "Tz\n", 0, 0},
        {OperatorCode("TL"), 1, "TL\n", 0, 0},
        {OperatorCode("Ts"), 1, "Ts\n", 0, 0},
        {OperatorCode("Td"), 2, "Td\n", 0, 0},
        {OperatorCode("TD"), 2, "TD\n", 0, 0},
        {OperatorCode("Tm"), 6, "Tm\n", 0, 0},
        {OperatorCode("T*"), 0, "T*\n", 0, 0},
        {OperatorCode("EI"), 0, "", 0, 0},  // the image was written whole at ID
    }});
}

// What an operator does to the current point of the path.
enum class PointEffect { kNone, kNeeds, kStarts, kEnds };

// Construction operators that need a point leave it in place, so they report kNeeds and change
// nothing. h, W and W* fall to the default: closing a path or marking it as a clip does not end
// it. Painting operators and n do end it, and the next segment needs a new m or re.
PointEffect PointEffectOf(int32_t code) {
    switch (code) {
        case OperatorCode("m"):
        case OperatorCode("re"): return PointEffect::kStarts;
        case OperatorCode("l"):
        case OperatorCode("c"):
        case OperatorCode("v"):
        case OperatorCode("y"): return PointEffect::kNeeds;
        case OperatorCode("S"):
        case OperatorCode("s"):
        case OperatorCode("f"):
        case OperatorCode("F"):
        case OperatorCode("f*"):
        case OperatorCode("B"):
        case OperatorCode("B*"):
        case OperatorCode("b"):
        case OperatorCode("b*"):
        case OperatorCode("n"): return PointEffect::kEnds;
        default: return PointEffect::kNone;
    }
}

// Marked-content sequences nest no deeper in real content; deeper ones are
// counted only, so that their EMC's still balance.
constexpr size_t kMaxMarkedContentDepth = 1024;

// Gives 0 for anything that is not a direct name, so callers test for 0 instead of checking the
// type themselves.
NameId NameOf(PdfObject object) {
    return IsDirect(object, kName) ? static_cast<NameId>(PayloadOf(object)) : 0;
}

}  // namespace

// Runs one operator in three stages: the filter for hidden optional content, the handlers that
// need more than copying, then the table of simple operators. A handler takes its operands off the
// stack itself; when there are too few it returns kErrOperandNotEnough.
Status ContentTranslator::RunOperator(int32_t code) {
    static constexpr auto kSimple = MakeSimpleOperators<SimpleOperator>();
    // Must come before the dispatch, since it replaces painting and text-showing operators. What
    // RunHidden does not handle goes on below, so that q, Q, cm, BDC and EMC keep the state and
    // the nesting right inside a hidden sequence too.
    if (hiddenSequences_ > 0) {
        bool handled = false;
        const Status r = RunHidden(code, &handled);
        if (handled) return r;
    }
    switch (code) {
        case OperatorCode("q"): return SaveState();
        case OperatorCode("Q"): return RestoreState();
        case OperatorCode("d"): return SetDash();
        case OperatorCode("ri"): return SetIntent();
        case OperatorCode("gs"): return SetExtGState();
        case OperatorCode("cs"): return SetColorSpace(false);
        case OperatorCode("CS"): return SetColorSpace(true);
        case OperatorCode("sc"): return SetColor(false);
        case OperatorCode("SC"): return SetColor(true);
        case OperatorCode("scn"): return SetColorNamed(false);
        case OperatorCode("SCN"): return SetColorNamed(true);
        case OperatorCode("sh"): return PaintShading();
        case OperatorCode("Do"): return PaintXObject();
        // MP and DP mark a single point and have no EMC, so they only lose their operands (a tag,
        // or a tag and its properties) and push nothing on markedContent_.
        case OperatorCode("MP"): return DropMarkedContent(1);
        case OperatorCode("BMC"): return BeginMarkedContent(false);
        case OperatorCode("DP"): return DropMarkedContent(2);
        case OperatorCode("BDC"): return BeginMarkedContent(true);
        case OperatorCode("EMC"): return EndMarkedContent();
        case OperatorCode("BX"):
        case OperatorCode("EX"): return 0;
        case OperatorCode("BI"): return BeginInlineImage();
        case OperatorCode("Tr"): return SetTextRender();
        case OperatorCode("Tf"): return SetFont();
        case OperatorCode("Tj"): return ShowString("Tj\n");
        case OperatorCode("'"): return ShowString("'\n");
        case OperatorCode("\""): return ShowSpacedString();
        case OperatorCode("TJ"): return ShowArray();
        case OperatorCode("PS"): return PassThrough();
        default: break;
    }
    // lower_bound gives the first entry whose code is not less than the wanted one. For a code
    // that is not in the table this is a neighbour or end(), hence both tests that follow.
    const auto* op = std::lower_bound(kSimple.begin(), kSimple.end(), code,
                                      [](const SimpleOperator& e, int32_t c) { return e.code < c; });
    if (op != kSimple.end() && op->code == code) {
        return WriteSimple(*op);
    }
    return 0;  // not an operator of the table: ignored, its operands stay
}

// Checks the operands, follows the current point, then writes operands and text in one Emit. Only
// the top op.operands entries are used; anything below them stays on the stack.
Status ContentTranslator::WriteSimple(const SimpleOperator& op) {
    if (operands_.Count() < op.operands) {
        return kErrOperandNotEnough;
    }
    if (!AllNumbers(op.operands)) {
        // Operands of the wrong type: the operator is dropped with them.
        RemoveOperands(op.operands);
        return 0;
    }
    // For "m l S l", m sets currentPoint_, the first l keeps it and S clears it. The second l is
    // then dropped when the document is read tolerantly, and written as it stands otherwise.
    const PointEffect effect = PointEffectOf(op.code);
    if (effect == PointEffect::kNeeds && !currentPoint_ && doc_.tolerant) {
        // Damaged content that lost its m: readers ignore the segment, while
        // the interpreter would stop the job on a missing current point.
        RemoveOperands(op.operands);
        return 0;
    }
    if (effect == PointEffect::kStarts || effect == PointEffect::kEnds) {
        currentPoint_ = effect == PointEffect::kStarts;
    }
    if (op.text.empty()) {
        return 0;
    }
    // Operand(n, k) counts from the deepest of the top n operands, so k = 0 is the one the content
    // wrote first and the order is kept. The text has to be complete before RemoveOperands takes
    // the operands away.
    std::string text;
    for (uint32_t k = 0; k < op.operands; ++k) {
        AppendOperandText(text, Operand(op.operands, k));
    }
    text += op.text;
    RemoveOperands(op.operands);
    if (int32_t r = Emit(text)) return r;
    // The colour operators also select a device space, so a later sc or scn must know the new
    // count: after rg it takes 3 operands, after k 4. The count changes only once the operator has
    // been written.
    if (op.fillComponents != 0) {
        colour_.Current().fillComponents = op.fillComponents;
    }
    if (op.strokeComponents != 0) {
        colour_.Current().strokeComponents = op.strokeComponents;
    }
    return 0;
}

// Writes q and saves the colour counts with it, so that colour_ follows the interpreter's graphics
// state. The nesting limit is checked against doc_.recursion, which belongs to the document and
// not to this translator alone.
Status ContentTranslator::SaveState() {
    // No real content nests this deep; deeper q's would only fill the
    // interpreter's memory with saved states.
    if (doc_.recursion.saveNesting >= doc_.limits.saveNesting) {
        // While any ignored q is open, the nesting stays at the limit, so ignored saves are always
        // the innermost ones. That is why a plain counter is enough to pair them with their Q's.
        ++ignoredSaves_;
        return 0;
    }
    std::string text = "q\n";
    if (int32_t r = Emit(text)) return r;
    colour_.Save();
    ++ownSaves_;
    ++doc_.recursion.saveNesting;
    return 0;
}

// Ignored saves close first because they are the innermost. With room for 2 saves, "q q q Q Q Q"
// writes two q's; the first Q only lowers ignoredSaves_ and the other two are written.
Status ContentTranslator::RestoreState() {
    if (ignoredSaves_ > 0) {
        --ignoredSaves_;  // closes an ignored q
        return 0;
    }
    std::string text = "Q\n";
    if (int32_t r = Emit(text)) return r;
    colour_.Restore();
    // Only saves counted by this translator lower the shared nesting, so a Q without its own q
    // cannot take away a level that was counted elsewhere in the document.
    if (ownSaves_ > 0) {
        --ownSaves_;
        --doc_.recursion.saveNesting;
    }
    return 0;
}

// Handled outside the simple table because its first operand is an array. For "[3 5] 6 d" the
// array is Operand(2, 0) and the phase 6 is Operand(2, 1).
Status ContentTranslator::SetDash() {
    if (operands_.Count() < 2) {
        return kErrOperandNotEnough;
    }
    const PdfObject array = Operand(2, 0);
    const PdfObject phase = Operand(2, 1);
    if (!IsDirect(array, kArray) || !IsNumber(phase)) {
        RemoveOperands(2);
        return 0;
    }
    // The array is unpacked into the text while it is still on the operand stack; both operands
    // are removed only after the last element and the phase have been appended.
    std::string text = "[";
    const uint32_t count = ArrayCount(doc_, array);
    for (uint32_t i = 0; i < count; ++i) {
        AppendOperandText(text, ArrayAt(doc_, array, i));
    }
    text += "] ";
    AppendOperandText(text, phase);
    text += "d\n";
    RemoveOperands(2);
    return Emit(text);
}

// An operand that is not a name is removed and nothing is written, so the intent in force stays as
// it was.
Status ContentTranslator::SetIntent() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const NameId name = NameOf(operands_.Peek());
    RemoveOperands(1);
    if (name == 0) {
        return 0;
    }
    std::string text;
    AppendPsName(doc_, text, name);
    text += " ri\n";
    return Emit(text);
}

Status ContentTranslator::SetExtGState() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const NameId name = NameOf(operands_.Peek());
    RemoveOperands(1);
    std::string text;
    // A failed lookup may have left something in text, so it is cleared and the blank test below
    // covers every failure in the same way.
    if (scope_ == nullptr || name == 0 || !scope_->FindExtGState(name, text)) {
        text.clear();
    }
    // Without an operand, gs would take whatever lies on the interpreter's
    // stack; a state that cannot be found changes nothing instead.
    if (text.find_first_not_of(' ') == std::string::npos) {
        return 0;
    }
    text += " gs\n";
    if (int32_t r = Emit(text)) return r;
    // The overprint setting is written separately after gs, and for both values: a state without
    // fill overprint thereby switches off what an earlier gs had switched on.
    const ExtGStateResource* state = scope_ != nullptr && name != 0 ? scope_->GetExtGState(name) : nullptr;
    if (state == nullptr) {
        return 0;
    }
    std::string overprint = state->FillOverprint() ? "true setoverprint\n" : "false setoverprint\n";
    return Emit(overprint);
}

// Writes the colour space and remembers its number of components, which SetColor and SetColorNamed
// use to know how many operands belong to a colour.
Status ContentTranslator::SetColorSpace(bool stroke) {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const NameId name = NameOf(operands_.Peek());
    RemoveOperands(1);
    std::string text;
    uint32_t components = 1;
    switch (name) {
        case nm::DeviceGray: text = "DefaultGray"; break;
        case nm::DeviceRGB: text = "DefaultRGB"; components = 3; break;
        case nm::DeviceCMYK: text = "DefaultCMYK"; components = 4; break;
        // Pattern counts 0 components: a following sc does nothing, and scn takes just the
        // pattern's name.
        case nm::Pattern: text = "/Pattern"; components = 0; break;
        default: {
            ColorSpaceFamily family{};
            // FindColorSpace fills both the text and the component count. When it fails, neither
            // is relied on: the count goes back to 1, which selects DefaultGray below.
            if (scope_ == nullptr || name == 0 || !scope_->FindColorSpace(name, text, &family, &components)) {
                text.clear();
                components = 1;
            }
            // A space that is not there (or could not be written) is replaced
            // by the device space of as many components, so that the colour
            // operands that follow still fit.
            if (text.find_first_not_of(' ') == std::string::npos) {
                // Reached with the count of a space that was found but gave blank text, or with 1
                // after a failed lookup. A count of 3 or 4 keeps its value; any other, such as 2,
                // becomes gray with the count set to 1, so that the stored count matches the space
                // really written.
                switch (components) {
                    case 3: text = "DefaultRGB"; break;
                    case 4: text = "DefaultCMYK"; break;
                    default: text = "DefaultGray"; components = 1; break;
                }
            }
            break;
        }
    }
    text += stroke ? " CS\n" : " cs\n";
    if (int32_t r = Emit(text)) return r;
    // Set only after the operator was written, so the count does not run ahead of the output when
    // Emit fails.
    ColourState& state = colour_.Current();
    (stroke ? state.strokeComponents : state.fillComponents) = components;
    return 0;
}

// The operator does not say how many operands it has; the count comes from the last colour space
// or device colour set for this side, fill or stroke.
Status ContentTranslator::SetColor(bool stroke) {
    const ColourState& state = colour_.Current();
    const uint32_t n = stroke ? state.strokeComponents : state.fillComponents;
    if (operands_.Count() < n) {
        return kErrOperandNotEnough;
    }
    // The current space is Pattern, which takes no numbers, so there is no colour to write.
    if (n == 0) {
        return 0;
    }
    if (!AllNumbers(n)) {
        RemoveOperands(n);
        return 0;
    }
    std::string text;
    for (uint32_t k = 0; k < n; ++k) {
        AppendOperandText(text, Operand(n, k));
    }
    text += stroke ? "SC\n" : "sc\n";
    RemoveOperands(n);
    return Emit(text);
}

// Handles scn and SCN, whose last operand may be a name. The name is taken off first and turned
// into nameText, then the numbers below it are written in front of that text. With a count of 3,
// three numbers and an uncoloured pattern's name give the three numbers, the pattern's text and
// scn.
Status ContentTranslator::SetColorNamed(bool stroke) {
    if (operands_.Count() == 0) {
        return kErrOperandNotEnough;
    }
    const ColourState& state = colour_.Current();
    uint32_t n = stroke ? state.strokeComponents : state.fillComponents;
    std::string nameText;
    const NameId name = NameOf(operands_.Peek());
    if (name != 0) {
        // Removed before the numbers are looked at, because Operand(n, k) and AllNumbers(n) count
        // from the top of the stack.
        RemoveOperands(1);
        if (scope_ != nullptr && scope_->HasPattern(name)) {
            bool coloured = false;
            if (!scope_->FindPattern(name, nameText, &coloured)) {
                nameText.clear();
            }
            // A coloured pattern brings its own colours, so no numbers go with it, whatever the
            // current space's count. An uncoloured one keeps n, the components of the colour it is
            // painted with.
            if (coloured) {
                n = 0;
            }
        } else if (scope_ != nullptr) {
            // The name is no pattern, so it is tried as a colour space, and that space's own
            // component count replaces the current one. If this fails too, the name is dropped and
            // the numbers are written with the current count.
            ColorSpaceFamily family{};
            uint32_t components = n;
            if (scope_->FindColorSpace(name, nameText, &family, &components)) {
                n = components;
            } else {
                nameText.clear();
            }
        }
    }
    // Checked only now, since the name is already gone and n may have changed above.
    if (operands_.Count() < n) {
        return kErrOperandNotEnough;
    }
    if (!AllNumbers(n)) {
        RemoveOperands(n);
        return 0;
    }
    std::string text;
    for (uint32_t k = 0; k < n; ++k) {
        AppendOperandText(text, Operand(n, k));
    }
    text += nameText;
    text += stroke ? "SCN\n" : "scn\n";
    RemoveOperands(n);
    return Emit(text);
}

// Here an operand that is not a name is an error, while a missing scope only means that nothing is
// painted. The scope does the painting, and context_ tells it where the output goes.
Status ContentTranslator::PaintXObject() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    const PdfObject operand = operands_.Peek();
    const NameId name = NameOf(operand);
    RemoveOperands(1);
    if (name == 0) {
        return kErrInvalidType;
    }
    if (scope_ == nullptr) {
        return 0;
    }
    return scope_->PaintNamedXObject(name, context_);
}

// Unlike PaintXObject, it passes name 0 on and leaves the result to the scope.
Status ContentTranslator::PaintShading() {
    if (operands_.Count() < 1) {
        return kErrOperandNotEnough;
    }
    // Anything but a name is a name the scope does not hold.
    const NameId name = NameOf(operands_.Peek());
    RemoveOperands(1);
    if (scope_ == nullptr) {
        return 0;
    }
    return scope_->PaintNamedShading(name, context_);
}

Status ContentTranslator::DropMarkedContent(uint32_t n) {
    RemoveOperands(n);
    return 0;
}

// Opens a sequence for BMC or BDC. Neither operator is written out; markedContent_ just keeps one
// flag per open sequence, telling its EMC whether it ends hidden content.
Status ContentTranslator::BeginMarkedContent(bool withProperties) {
    const uint32_t n = withProperties ? 2 : 1;
    // Inside a hidden sequence the properties are not looked at: inner sequences push false, so
    // hiddenSequences_ goes no higher than 1 here and drops back to 0 only at the EMC of the
    // outermost hidden one. The operand count is tested before Operand(2, ...) is used.
    const bool hidden = withProperties && hiddenSequences_ == 0 && operands_.Count() >= 2 &&
                        HidesContent(Operand(2, 0), Operand(2, 1));
    RemoveOperands(n);
    if (markedContent_.size() >= kMaxMarkedContentDepth) {
        ++markedOverflow_;
        return 0;
    }
    markedContent_.push_back(hidden);
    if (hidden) ++hiddenSequences_;
    return 0;
}

// Sequences past the depth limit are the innermost, so their EMC's come first. After 1026 BMC's
// there are 1024 flags and an overflow of 2: two EMC's lower the overflow and the third pops a
// flag. An EMC with nothing open is ignored.
Status ContentTranslator::EndMarkedContent() {
    if (markedOverflow_ > 0) {
        --markedOverflow_;
    } else if (!markedContent_.empty()) {
        if (markedContent_.back()) --hiddenSequences_;
        markedContent_.pop_back();
    }
    return 0;
}

bool ContentTranslator::HidesContent(PdfObject tag, PdfObject properties) {
    OptionalContent& optional = OptionalContentOf(doc_);
    // Leaves early for documents without optional content groups and for other tags, before any
    // resource is looked up.
    if (!optional.HasGroups() || !optional.IsOptionalContentTag(NameOf(tag))) return false;
    PdfObject value = properties;
    if (IsDirect(properties, kName)) {
        // A form's own resources may leave the properties to its page's.
        const ResourceScope* page = doc_.registry != nullptr ? doc_.registry->CurrentPageScope() : nullptr;
        // A name is looked up in the current scope first, then in the page's. The second lookup is
        // left out when both are the same scope. Properties that are not a name are used as they
        // stand.
        value = scope_ != nullptr ? scope_->Property(NameOf(properties)) : MakeNull();
        if (IsDirect(value, kNull) && page != nullptr && page != scope_) value = page->Property(NameOf(properties));
    }
    return !optional.IsVisible(value);
}

// Replaces operators inside a hidden sequence by ones that leave no marks but have the same effect
// on operands, path and text position. *handled tells RunOperator whether the operator is finished
// or still has to run normally.
Status ContentTranslator::RunHidden(int32_t code, bool* handled) {
    *handled = true;
    // The painting operator becomes n, so the path still ends and a clip set by W before it still
    // takes effect. n itself is excluded: RunOperator comes back here with it, and without that
    // test the two would call each other forever.
    if (PointEffectOf(code) == PointEffect::kEnds && code != OperatorCode("n")) {
        return RunOperator(OperatorCode("n"));
    }
    switch (code) {
        // Each of these has one operand, which must go even though nothing is painted, or it would
        // be taken for an operand of a later operator.
        case OperatorCode("sh"):
        case OperatorCode("Do"):
        case OperatorCode("PS"):
            if (operands_.Count() < 1) return kErrOperandNotEnough;
            RemoveOperands(1);
            return 0;
        case OperatorCode("Tj"):
        case OperatorCode("'"):
        case OperatorCode("\""):
        case OperatorCode("TJ"): return ShowHidden(code);
        default: *handled = false; return 0;
    }
}

// Runs the normal show handler between a q and a Q of its own. These are emitted directly and not
// through SaveState, so the nesting and colour counts are not touched.
Status ContentTranslator::ShowHidden(int32_t code) {
    // Invisible rendering moves the text position as the string would; the
    // rendering mode comes back with Q, and so would the spacing a " sets,
    // which is therefore set again after it.
    std::string spacing;
    // The spacings are read before ShowSpacedString runs, while all three operands are still
    // there: Operand(3, 0) is the word spacing, Operand(3, 1) the character spacing.
    if (code == OperatorCode("\"") && operands_.Count() >= 3 && IsNumber(Operand(3, 0)) && IsNumber(Operand(3, 1))) {
        AppendOperandText(spacing, Operand(3, 0));
        spacing += "Tw\n";
        AppendOperandText(spacing, Operand(3, 1));
        spacing += "Tc\n";
    }
    std::string open = "q\n3 Tr\n";
    if (int32_t r = Emit(open)) return r;
    Status result = 0;
    switch (code) {
        case OperatorCode("Tj"): result = ShowString("Tj\n"); break;
        case OperatorCode("'"): result = ShowString("'\n"); break;
        case OperatorCode("\""): result = ShowSpacedString(); break;
        default: result = ShowArray(); break;
    }
    // Written even when showing the string failed, so that the q above is closed; the handler's
    // error is returned afterwards. For 2 0.5 (a) " the spacing after Q is 2 for Tw and 0.5 for
    // Tc.
    std::string close = "Q\n" + spacing;
    if (int32_t r = Emit(close)) return r;
    return result;
}

// BI writes nothing; the output starts at ID, in TranslateInlineImage. The limit keeps repeated
// BI's without an ID from piling up marks without end.
Status ContentTranslator::BeginInlineImage() {
    // The image dictionary's entries collect above this mark until ID.
    if (operands_.MarkCount() >= doc_.limits.nesting) {
        return kErrScan;
    }
    operands_.Push(MakeMark());
    return 0;
}

Status ContentTranslator::TranslateInlineImageAt(const uint8_t* data, uint32_t length, uint32_t* position) {
    // The image writer takes the dictionary above the mark, writes the whole
    // image and reports where its data ended: the content goes on there.
    const uint32_t start = std::min(*position, length);
    uint32_t consumed = 0;
    ++doc_.imageWrites;
    // consumed is limited to the bytes that were left before it moves *position. With length 100
    // and position 40, consumed 25 gives 65, while 90 is cut to 60 and gives 100. The position
    // moves on an error as well, by whatever consumed then holds.
    int32_t result = TranslateInlineImage(doc_, operands_, scope_, context_,
                                          data == nullptr ? nullptr : data + start, length - start, &consumed);
    *position = start + std::min(consumed, length - start);
    return result;
}

}  // namespace velpra
