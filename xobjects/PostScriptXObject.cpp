#include "xobjects/PostScriptXObject.h"

#include <cstring>
#include <string>

#include "codec/CodecChannel.h"
#include "pdf/Document.h"
#include "pdf/FilterParameters.h"
#include "pdf/StreamReader.h"
#include "ps/OutputSink.h"

namespace velpra {
namespace {

constexpr char kEncryptedStart[] = "currentfile eexec";
constexpr uint32_t kEncryptedStartLength = sizeof kEncryptedStart - 1;

}  // namespace

Status PostScriptXObject::Paint(uint32_t, bool) {
    StreamReader reader(doc_, RefKey(reference_), stream_.Get());
    reader.BeginDecoding();
    int32_t result = 0;
    bool first = true;
    // The start is compared over the first 17 decoded bytes, however the
    // decoder splits them into pieces; they are held back until then.
    std::string head;
    CodecChannel encoder = MakeCodecChannel(doc_, 0, kAsciiHexEncoder, MakeNull());
    bool started = false;
    for (uint32_t guard = 0; guard < 0x10000000; ++guard) {
        const uint8_t* bytes = nullptr;
        uint32_t count = 0;
        const int32_t status = reader.ReadChunk(&bytes, &count);
        if (first) {
            head.append(reinterpret_cast<const char*>(bytes), count);
            if (head.size() < kEncryptedStartLength && status == kChunkMore) continue;
            first = false;
            if (head.size() >= kEncryptedStartLength &&
                std::memcmp(head.data(), kEncryptedStart, kEncryptedStartLength) == 0) {
                break;
            }
            // The code runs from a hexadecimal copy under the prolog's PSX,
            // which contains its errors and skips what it leaves unread.
            ++doc_.imageWrites;
            result = WriteOutput(doc_, "PSX\n");
            if (result == 0 && !head.empty()) {
                result = encoder.Encode(reinterpret_cast<const uint8_t*>(head.data()),
                                        static_cast<uint32_t>(head.size())) == 0 ? 0 : kErrOutput;
            }
            started = true;
        } else if (count > 0) {
            result = encoder.Encode(bytes, count) == 0 ? 0 : kErrOutput;
        }
        if (result != 0) break;
        if (status == kChunkError) {
            RecordError(doc_, kErrDecode, reference_);
            result = kErrDecode;
            break;
        }
        if (status != kChunkMore) break;
    }
    reader.EndDecoding();
    if (started) {
        int32_t finished = encoder.FinishEncoding() == 0 ? 0 : kErrOutput;
        if (result == 0) result = finished;
        if (result == 0) result = WriteOutput(doc_, "\n");
    }
    return result;
}

}  // namespace velpra
