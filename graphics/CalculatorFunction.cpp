// Calculator functions: the program is copied into the output only after
// it has been checked token by token.
#include "graphics/CalculatorFunction.h"

#include <string_view>
#include <vector>

#include "pdf/Document.h"
#include "pdf/StreamReader.h"
#include "ps/OutputSink.h"

namespace velpra {

namespace {

// Turns a decoded calculator stream into PostScript text, letting through only numbers, braces,
// comments and the words of this table. Output decodes the stream, has IsCalculatorProgram scan
// all of it, and only then builds and writes the text, so a refused program leaves nothing in the
// output. The scan cuts out the tokens and asks IsNumberToken and IsOperatorToken about each one.
// The match is exact and case-sensitive, so a word added here is a word the output may run.
constexpr std::string_view kOperators[] = {
    "abs", "add", "atan", "ceiling", "cos", "cvi", "cvr", "div", "exp", "floor", "idiv", "ln", "log",
    "mod", "mul", "neg", "round", "sin", "sqrt", "sub", "truncate", "and", "bitshift", "eq", "false",
    "ge", "gt", "le", "lt", "ne", "not", "or", "true", "xor", "if", "ifelse", "copy", "dup", "exch",
    "index", "pop", "roll",
};

// Procedures nested deeper than this are not accepted.
constexpr int kMaxBraceDepth = 100;

// NUL counts as white space too, as it does in PDF and PostScript syntax.
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [e [+-] digits], with at least one digit before
// the exponent.
bool IsNumberToken(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "+"
    // fail the zero test below.
    size_t digits = 0;
    while (i < t.size() && IsDigit(static_cast<uint8_t>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(static_cast<uint8_t>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && IsDigit(static_cast<uint8_t>(t[i]))) ++i, ++exponent;
        // An exponent mark must be followed by digits: "1e5" passes, "1e" and "1e+" do not.
        if (exponent == 0) return false;
    }
    // Leftover characters refuse the token: for "2dup" the scan stops at i = 1 of 4.
    return i == t.size();
}

bool IsOperatorToken(std::string_view t) {
    for (std::string_view op : kOperators) {
        if (op == t) return true;
    }
    return false;
}

}  // namespace

bool IsCalculatorProgram(std::span<const uint8_t> program) {
    int depth = 0;
    bool opened = false;
    size_t i = 0;
    while (i < program.size()) {
        const uint8_t c = program[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < program.size() && program[i] != '\n' && program[i] != '\r') ++i;
        } else if (c == '{') {
            // Everything stands inside the one outer procedure.
            if (depth == 0 && opened) return false;
            opened = true;
            // The 100th nested brace is still accepted, the 101st is not.
            if (++depth > kMaxBraceDepth) return false;
            ++i;
        } else if (c == '}') {
            if (--depth < 0) return false;
            ++i;
        } else {
            if (depth == 0) return false;
            const size_t start = i;
            while (i < program.size() && !IsSpace(program[i]) && program[i] != '{' && program[i] != '}' &&
                   program[i] != '%') {
                ++i;
            }
            std::string_view token(reinterpret_cast<const char*>(program.data()) + start, i - start);
            // Characters such as '(' and '/' do not end a token, so "/add" is tested whole and
            // refused.
            if (!IsNumberToken(token) && !IsOperatorToken(token)) return false;
        }
    }
    return opened && depth == 0;
}

Status CalculatorFunction::Output(const std::string& prefix) {
    std::vector<uint8_t> program;
    StreamReader reader(doc_, IsReference(naming_) ? RefKey(naming_) : ObjectRef{}, object_.Get());
    if (int32_t r = reader.DecodeStream(program); r != 0) return r;
    if (!IsCalculatorProgram(program)) {
        RecordError(doc_, kErrFunction, naming_);
        return kErrFunction;
    }
    // Comments would swallow the rest of their output line.
    std::string text = prefix + ' ';
    for (size_t i = 0; i < program.size(); ++i) {
        if (program[i] == '%') {
            while (i < program.size() && program[i] != '\n' && program[i] != '\r') ++i;
            text += '\n';
            // i stands on the line end here and the loop's increment steps over it, so "1%x", a
            // newline and "2" come out as "1", one newline and "2".
            continue;
        }
        text += static_cast<char>(program[i]);
    }
    text += " bind\n";
    return WriteOutput(doc_, text);
}

}  // namespace velpra
