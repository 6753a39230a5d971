#pragma once
// The binding to the codec module: loaded at run time from a directory, its
// eight entry points taken by name.
#include <cstdint>
#include <string>

#include "base/Status.h"
#include "platform/DynamicLibrary.h"

namespace velpra {

class ErrorInfo;

// Codec type = 2 x algorithm, plus 1 for a decoder.
enum CodecAlgorithm : uint8_t {
    kCodecDct = 0,
    kCodecCcittFax = 1,
    kCodecFlate = 2,
    kCodecLzw = 3,
    kCodecRunLength = 4,
    kCodecAscii85 = 5,
    kCodecAsciiHex = 6,
    kCodecJbig2 = 7,
    kCodecJpx = 8,
};
constexpr uint8_t DecoderType(CodecAlgorithm a) { return static_cast<uint8_t>(2 * a + 1); }
constexpr uint8_t EncoderType(CodecAlgorithm a) { return static_cast<uint8_t>(2 * a); }

using CodecRead = int32_t (*)(void* context, uint8_t* buffer, uint32_t count, uint32_t* delivered);
using CodecWrite = int32_t (*)(void* context, const uint8_t* bytes, uint32_t count,
                               uint32_t* written);

struct CodecEntryPoints {
    void* (*CreateDecoder)(uint8_t, const void*, void*, CodecRead) = nullptr;
    int32_t (*DecodeData)(void*, uint8_t*, uint32_t*) = nullptr;
    void (*DestroyDecoder)(void*) = nullptr;
    void* (*CreateEncoder)(uint8_t, const void*, void*, CodecWrite) = nullptr;
    int32_t (*EncodeData)(void*, const uint8_t*, uint32_t) = nullptr;
    int32_t (*Encode_EOD)(void*) = nullptr;
    void (*DestroyEncoder)(void*) = nullptr;
    void (*Flush)() = nullptr;
};

class CodecLibrary {
public:
    CodecLibrary() = default;
    CodecLibrary(const CodecLibrary&) = delete;
    CodecLibrary& operator=(const CodecLibrary&) = delete;
    virtual ~CodecLibrary();

    // Loads <directory text><module file name>, the name appended unchanged.
    // 0, -4089 (cannot load) or -4078 (entry point missing); both recorded
    // on errors.
    Status Load(const std::string& directory, ErrorInfo& errors);
    void Unload();
    bool IsLoaded() const { return loaded_; }
    const CodecEntryPoints& Entry() const { return entry_; }

private:
    DynamicLibrary module_;
    CodecEntryPoints entry_;
    bool loaded_ = false;
};

}  // namespace velpra
