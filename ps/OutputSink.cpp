/*
 * Passes PostScript text to the document's output callback, turns floats into number tokens and
 * can cap how many bytes go out. Install replaces the callback with a wrapper that asks the meter
 * before each write and reports the callback's result back to it. The wrapper and Install's caller
 * share ownership of the meter, so StartPart calls on it affect writes already routed through the
 * wrapper. Remove puts the wrapped callback back.
 */
#include "ps/OutputSink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/Document.h"

namespace velpra {

Status WriteOutput(Document& doc, const uint8_t* bytes, uint32_t length) {
    if (!doc.output) {
        RecordError(doc, kErrOutput, MakeNull());
        return kErrOutput;
    }
    return doc.output(bytes, length);
}

Status WriteOutput(Document& doc, std::string_view text) {
    return WriteOutput(doc, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<uint32_t>(text.size()));
}

// The buffer must hold 32 bytes: at most 31 characters and the terminator.
void FormatReal(float value, char* buffer) {
    // Large floats print up to 39 integer digits plus six decimals.
    // to_chars is locale-free, unlike printf under a host's setlocale.
    char text[64];
    if (!std::isfinite(value)) {
        value = 0.0f;  // PostScript has no token for these
    }
    auto result = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    size_t length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - text) : 0;
    if (length == 0) {
        text[length++] = '0';
    }
    text[length] = '\0';
    // Fixed notation with six decimals has a point, which stops this loop before integer zeros:
    // 100.000000 becomes "100." and then "100", while 1.500000 becomes "1.5".
    while (length > 1 && text[length - 1] == '0') {
        --length;
    }
    if (length > 1 && text[length - 1] == '.') {
        --length;
    }
    text[length] = '\0';
    // Negative zero and tiny negatives that round to -0.000000 arrive here as "-0".
    if (std::strcmp(text, "-0") == 0) {
        text[0] = '0';
        text[1] = '\0';
        length = 1;
    }
    if (length >= 32) {
        length = 31;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

std::string FormatReal(float value) {
    char buffer[32];
    FormatReal(value, buffer);
    return buffer;
}

// What a document's output becomes while a meter watches it.
class MeteredOutput {
public:
    MeteredOutput(Document& doc, std::shared_ptr<OutputMeter> meter, OutputSinkFunction inner)
        : doc_(doc), meter_(std::move(meter)), inner_(std::move(inner)) {}

    int32_t operator()(const uint8_t* bytes, uint32_t length) const {
        // A refused write returns here, before the inner callback sees any of its bytes.
        if (int32_t refused = meter_->Admit(doc_, length)) return refused;
        const int32_t result = inner_(bytes, length);
        meter_->NoteHostResult(result);
        return result;
    }
    const std::shared_ptr<OutputMeter>& Meter() const { return meter_; }
    const OutputSinkFunction& Inner() const { return inner_; }

private:
    Document& doc_;
    std::shared_ptr<OutputMeter> meter_;
    OutputSinkFunction inner_;
};

std::shared_ptr<OutputMeter> OutputMeter::Install(Document& doc) {
    auto meter = std::make_shared<OutputMeter>();
    if (doc.output) {
        doc.output = MeteredOutput(doc, meter, std::move(doc.output));
    }
    return meter;
}

void OutputMeter::Remove(Document& doc, const std::shared_ptr<OutputMeter>& meter) {
    const MeteredOutput* metered = doc.output.target<MeteredOutput>();
    if (metered != nullptr && metered->Meter() == meter) {
        // Copied first, because assigning doc.output destroys the wrapper that owns this callback.
        OutputSinkFunction inner = metered->Inner();
        doc.output = std::move(inner);
    }
}

void OutputMeter::StartPart(uint64_t budget) {
    written_ = 0;
    budget_ = budget;
    hostRefused_ = false;
    exceeded_ = false;
}

int32_t OutputMeter::Admit(Document& doc, uint32_t length) {
    // Clamping keeps the unsigned subtraction from wrapping. With a budget of 100 and 90 written,
    // 10 more bytes pass and 11 are refused.
    if (length > budget_ - std::min(written_, budget_)) {
        // Recorded once until StartPart clears the flag, however many writes are refused.
        if (!exceeded_) RecordError(doc, kErrOutput, MakeNull());
        exceeded_ = true;
        return kErrOutput;
    }
    written_ += length;
    return 0;
}

uint64_t OutputMeter::PartBudget(const Document& doc) {
    // Widened before multiplying, so the product is formed in 64 bits.
    const uint64_t proportional = uint64_t{doc.limits.outputBytesPerFileByte} * doc.fileSize;
    return proportional + doc.limits.outputBytesPerPart;
}

}  // namespace velpra
