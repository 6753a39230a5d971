// Exponential functions as a function dictionary, or as a procedure over a
// dictionary evaluated by the prolog's domainClip and applyInterpFunc.
#include "graphics/ExponentialFunction.h"

#include "pdf/Document.h"
#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

// Writes an exponential function as text, in one of two forms chosen by procedureForm_. Both share
// the same entries and differ in how each is closed: "def" inside an open dictionary, or a plain
// value between << and >>. The text is collected first and written once at the end, so a refused
// dictionary writes nothing.
Status ExponentialFunction::Output(const std::string& prefix) {
    PdfObject d = Dictionary();
    PdfObject domain = DictGet(doc_, d, nm::Domain);
    if (!IsDirect(domain, kArray)) return InvalidData();
    // These keys may be missing, but one that is present must be an array.
    for (NameId key : {nm::Range, nm::C0, nm::C1}) {
        if (DictHas(doc_, d, key) && !IsDirect(DictGet(doc_, d, key), kArray)) return InvalidData();
    }
    const char* close = procedureForm_ ? "] def\n" : "]\n";
    std::string text = prefix;
    text += procedureForm_ ? "[7 dict begin\n" : "<</FunctionType 2\n";
    AppendNumberList(doc_, text, "/Domain [", domain, close);
    if (DictHas(doc_, d, nm::Range)) AppendNumberList(doc_, text, "/Range [", DictGet(doc_, d, nm::Range), close);
    if (DictHas(doc_, d, nm::C0)) {
        AppendNumberList(doc_, text, "/C0 [", DictGet(doc_, d, nm::C0), close);
    } else {
        text += procedureForm_ ? "/C0 [0] def\n" : "/C0 [0]\n";
    }
    if (DictHas(doc_, d, nm::C1)) {
        AppendNumberList(doc_, text, "/C1 [", DictGet(doc_, d, nm::C1), close);
    } else {
        text += procedureForm_ ? "/C1 [1] def\n" : "/C1 [1]\n";
    }
    if (PdfObject n = DictGet(doc_, d, nm::N); DictHas(doc_, d, nm::N) && IsNumber(n)) {
        text += "/N ";
        if (IsDirect(n, kInteger)) {
            AppendInt(text, PayloadOf(n));
        } else {
            AppendReal(text, NumberOf(n));
        }
        text += procedureForm_ ? " def\n" : "\n";
    }
    if (!procedureForm_) {
        text += ">>\n";
        return WriteOutput(doc_, text);
    }
    text += "/DimOut ";
    // Without C0 the default [0] has one element, hence 1; a C0 of [0 0 0] gives 3.
    AppendInt(text, DictHas(doc_, d, nm::C0) ? ArrayCount(doc_, DictGet(doc_, d, nm::C0)) : 1);
    // aload pop spreads the procedure's elements into the open array, after the dictionary, giving
    // one executable array: dictionary, begin, domainClip, applyInterpFunc, end.
    text += " def\ncurrentdict end {begin domainClip applyInterpFunc end} bind aload pop] cvx readonly\n";
    return WriteOutput(doc_, text);
}

}  // namespace velpra
