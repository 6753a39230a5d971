#pragma once
// The only way PostScript leaves the library, and the one real-number format.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace velpra {

class Document;
class MeteredOutput;

// Hands bytes to the document's output: -4085 (recorded) without one,
// otherwise the output's result unchanged.
Status WriteOutput(Document& doc, const uint8_t* bytes, uint32_t length);
Status WriteOutput(Document& doc, std::string_view text);

// Text of a real: "%f", trailing zeros and point removed, "-0" -> "0", at
// most 31 characters. buffer holds at least 32 bytes.
void FormatReal(float value, char* buffer);
std::string FormatReal(float value);

// Counts the bytes a document hands to its output, one part (the document
// set-up, a page, the trailer) at a time, and stops a part that outgrows its
// budget: a file that amplifies without end fills no disk. It also tells a
// refusal of the host's own output from a failure of the library, since
// only the latter may still close what it opened.
class OutputMeter {
public:
    // Puts a meter between doc and its output (none without an output).
    // The meter stays valid for as long as doc's output holds it.
    static std::shared_ptr<OutputMeter> Install(Document& doc);
    // Takes the meter out again, giving doc its own output back.
    static void Remove(Document& doc, const std::shared_ptr<OutputMeter>& meter);

    // A new part with budget bytes: counts and flags start again.
    void StartPart(uint64_t budget);
    // No budget until the next part: what closes a failed part goes out.
    void LiftBudget() { budget_ = UINT64_MAX; }

    uint64_t Written() const { return written_; }
    // The host's output returned non-zero in this part.
    bool HostRefused() const { return hostRefused_; }
    // This part went over its budget (recorded as -4085).
    bool Exceeded() const { return exceeded_; }

    // The budget of one part for doc: its limits against its file size.
    static uint64_t PartBudget(const Document& doc);

private:
    friend class MeteredOutput;
    // 0 when length more bytes fit the part, else -4085 (recorded once).
    int32_t Admit(Document& doc, uint32_t length);
    void NoteHostResult(int32_t result) { hostRefused_ = hostRefused_ || result != 0; }

    uint64_t written_ = 0;
    uint64_t budget_ = UINT64_MAX;
    bool hostRefused_ = false;
    bool exceeded_ = false;
};

}  // namespace velpra
