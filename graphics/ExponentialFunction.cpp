// Exponential functions as a function dictionary, or as a procedure over a
// dictionary evaluated by the prolog's domainClip and applyInterpFunc.
#include "graphics/ExponentialFunction.h"

#include "ps/OutputSink.h"
#include "ps/PsText.h"

namespace velpra {

int32_t ExponentialFunction::Output(const std::string& prefix) {
    PdfObject d = Dictionary();
    PdfObject domain = DictGet(d, nm::Domain);
    if (!IsDirect(domain, kArray)) return InvalidData();
    for (NameId key : {nm::Range, nm::C0, nm::C1}) {
        if (DictHas(d, key) && !IsDirect(DictGet(d, key), kArray)) return InvalidData();
    }
    const char* close = procedureForm_ ? "] def\n" : "]\n";
    std::string text = prefix;
    text += procedureForm_ ? "[7 dict begin\n" : "<</FunctionType 2\n";
    AppendNumberList(text, "/Domain [", domain, close);
    if (DictHas(d, nm::Range)) AppendNumberList(text, "/Range [", DictGet(d, nm::Range), close);
    if (DictHas(d, nm::C0)) {
        AppendNumberList(text, "/C0 [", DictGet(d, nm::C0), close);
    } else {
        text += procedureForm_ ? "/C0 [0] def\n" : "/C0 [0]\n";
    }
    if (DictHas(d, nm::C1)) {
        AppendNumberList(text, "/C1 [", DictGet(d, nm::C1), close);
    } else {
        text += procedureForm_ ? "/C1 [1] def\n" : "/C1 [1]\n";
    }
    if (PdfObject n = DictGet(d, nm::N); DictHas(d, nm::N) && IsNumber(n)) {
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
        return WriteOutput(text);
    }
    text += "/DimOut ";
    AppendInt(text, DictHas(d, nm::C0) ? ArrayCount(DictGet(d, nm::C0)) : 1);
    text += " def\ncurrentdict end {begin domainClip applyInterpFunc end} bind aload pop] cvx readonly\n";
    return WriteOutput(text);
}

}  // namespace velpra
