/*
 * Decodes object streams and parses single objects out of them. ParseObject asks Load for the
 * decoded stream, finds the object's offset in its header table and parses the bytes up to the
 * next object's start. Load resolves and decodes the stream through the document, which can lead
 * back into this cache, so loading_ holds the numbers in progress. What Load finds, a failure
 * included, stays in streams_ until the byte budget empties the map.
 */
#include "pdf/ObjectStreamCache.h"

#include <algorithm>

#include "pdf/Document.h"
#include "pdf/NameTable.h"
#include "pdf/ObjectParser.h"
#include "pdf/ObjectResolver.h"
#include "pdf/OperandStack.h"
#include "pdf/Tokenizer.h"
#include "pdf/WholeStream.h"

namespace velpra {

namespace {

// Decoded bytes kept for all object streams of one file together. Past it,
// earlier streams are dropped and decoded again when needed.
constexpr size_t kDecodedBudget = size_t{256} << 20;

// The fallback of -1 makes an absent or mistyped N or First fail the range tests in Load.
int64_t IntegerOf(PdfObject object, int64_t fallback) {
    return IsDirect(object, kInteger) ? PayloadOf(object) : fallback;
}

}  // namespace

ObjectStreamCache::ObjectStreamCache(Document& doc) : doc_(doc) {}

ObjectStreamCache::~ObjectStreamCache() = default;

// The result belongs to streams_ and lasts only until a later Load goes over the budget and clears
// the map. A stream that failed keeps an entry with valid false, so it is not decoded again at
// each request.
const ObjectStreamCache::Decoded* ObjectStreamCache::Load(uint32_t streamNumber) {
    if (auto it = streams_.find(streamNumber); it != streams_.end()) {
        return it->second->valid ? it->second.get() : nullptr;
    }
    // Streams are never stored inside object streams, so the object stream
    // must lie in the file itself; this also stops chains between streams.
    if (doc_.xref.Lookup(ObjectRef{streamNumber, 0}).kind != XrefEntry::kInFile ||
        loading_.count(streamNumber) != 0) {
        return nullptr;
    }
    loading_.insert(streamNumber);
    auto decoded = std::make_unique<Decoded>();
    ObjectRef ref{streamNumber, 0};
    OwnedObject stream = ResolveObject(doc_, ref);
    PdfObject dict = StreamDict(doc_, stream.Get());
    PdfObject type = DictGet(doc_, dict, nm::Type);
    int64_t count = IntegerOf(DictGet(doc_, dict, nm::N), -1);
    int64_t first = IntegerOf(DictGet(doc_, dict, LookupOrAddName(doc_, "First")), -1);
    // The cheap tests come first, so that only a plausible stream is decoded. First may not pass
    // the end of the data, because the header scan below reads that many bytes.
    if (stream.Is(kStream) && IsDirect(type, kName) &&
        static_cast<NameId>(PayloadOf(type)) == LookupOrAddName(doc_, "ObjStm") && count >= 0 && first >= 0 &&
        DecodeStreamOf(doc_, ref, stream.Get(), decoded->data) == 0 &&
        static_cast<uint64_t>(first) <= decoded->data.size()) {
        decoded->first = static_cast<uint32_t>(first);
        // The header: N pairs of object number and offset, within [0, First).
        const uint8_t* p = decoded->data.data();
        uint32_t left = decoded->first;
        int64_t pending = -1;
        while (left > 0 && decoded->objects.size() < static_cast<uint64_t>(count)) {
            PdfObject token;
            uint32_t used = 0;
            uint32_t flags = Scan(doc_, p, left, &token, &used);
            used = std::min(used, left);
            p += used;
            left -= used;
            if (flags & kScanError) break;
            if (flags & kScanToken) {
                // Anything but a non-negative integer ends the table, and the pairs read so far
                // stay usable.
                if (!IsDirect(token, kInteger) || PayloadOf(token) < 0) {
                    Release(doc_, token);
                    break;
                }
                // A pending of -1 means that an object number comes next: "7 0 9 15" gives the
                // pairs (7, 0) and (9, 15).
                if (pending < 0) {
                    pending = PayloadOf(token);
                } else {
                    decoded->objects.push_back({static_cast<uint32_t>(pending),
                                                static_cast<uint32_t>(PayloadOf(token))});
                    pending = -1;
                }
            }
            // A scan that used no bytes would repeat forever.
            if ((flags & kScanEnd) || used == 0) break;
        }
        for (const auto& entry : decoded->objects) {
            decoded->starts.push_back(entry.second);
        }
        // The header need not list offsets in rising order, and ParseObject searches starts by
        // bisection.
        std::sort(decoded->starts.begin(), decoded->starts.end());
        decoded->valid = true;
    }
    stream.Reset();
    loading_.erase(streamNumber);

    if (decoded->valid) {
        // With 200 MB held, a new stream of 100 MB drops all the others and leaves 100 MB counted.
        // A single stream above the budget is still kept.
        if (decodedBytes_ + decoded->data.size() > kDecodedBudget) {
            streams_.clear();
            decodedBytes_ = 0;
        }
        decodedBytes_ += decoded->data.size();
    } else {
        decoded->data.clear();
        decoded->data.shrink_to_fit();
    }
    auto [it, inserted] = streams_.emplace(streamNumber, std::move(decoded));
    (void)inserted;
    return it->second->valid ? it->second.get() : nullptr;
}

OwnedObject ObjectStreamCache::ParseObject(uint32_t streamNumber, uint32_t index, uint32_t expectedNumber) {
    const Decoded* decoded = Load(streamNumber);
    if (decoded == nullptr) {
        return {};
    }
    uint32_t offset = 0;
    bool found = false;
    if (index < decoded->objects.size() && decoded->objects[index].first == expectedNumber) {
        offset = decoded->objects[index].second;
        found = true;
    } else {
        // The index disagrees with the header: trust the header's numbers.
        for (const auto& [number, objectOffset] : decoded->objects) {
            if (number == expectedNumber) {
                offset = objectOffset;
                found = true;
                break;
            }
        }
    }
    // Added in 64 bits, so that a large offset cannot wrap round to a small start.
    uint64_t start = uint64_t{decoded->first} + offset;
    if (!found || start >= decoded->data.size()) {
        return {};
    }
    // Objects in a stream have no endobj: each ends where the next begins.
    uint64_t end = decoded->data.size();
    // The first offset strictly greater, so objects sharing an offset do not get an empty range.
    // With First 20 and offsets 0, 15 and 40, the object at 15 is parsed from byte 35 up to byte
    // 60.
    auto next = std::upper_bound(decoded->starts.begin(), decoded->starts.end(), offset);
    if (next != decoded->starts.end()) {
        end = std::min<uint64_t>(end, uint64_t{decoded->first} + *next);
    }
    OperandStack stack;
    ParseContext context;
    context.allowStreams = false;
    // Parsing cannot change the cache: streams are refused inside object streams.
    return ParseObjectInBuffer(doc_, decoded->data.data(), static_cast<uint32_t>(end),
                               static_cast<uint32_t>(start), stack, context);
}

}  // namespace velpra
