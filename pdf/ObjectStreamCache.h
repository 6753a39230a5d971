#pragma once
// Decoded object streams of the open file. Each is decoded once, on first
// use, and kept (within a byte budget) until the file closes.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/PdfObject.h"

namespace velpra {

class Document;

class ObjectStreamCache {
public:
    explicit ObjectStreamCache(Document& doc);
    ObjectStreamCache(const ObjectStreamCache&) = delete;
    ObjectStreamCache& operator=(const ObjectStreamCache&) = delete;
    virtual ~ObjectStreamCache();

    // Object index of object stream streamNumber, parsed afresh; null when
    // it cannot be had.
    OwnedObject ParseObject(uint32_t streamNumber, uint32_t index, uint32_t expectedNumber);
    size_t DecodedBytes() const { return decodedBytes_; }
    // Whether an object stream is being decoded now: its own objects cannot
    // be had until it is.
    bool Loading() const { return !loading_.empty(); }

private:
    struct Decoded {
        bool valid = false;
        std::vector<uint8_t> data;                          // the decoded stream
        std::vector<std::pair<uint32_t, uint32_t>> objects;  // (number, offset from First)
        std::vector<uint32_t> starts;                        // the offsets, sorted
        uint32_t first = 0;
    };
    const Decoded* Load(uint32_t streamNumber);

    Document& doc_;
    std::unordered_map<uint32_t, std::unique_ptr<Decoded>> streams_;
    std::unordered_set<uint32_t> loading_;  // guards streams whose decoding needs themselves
    size_t decodedBytes_ = 0;
};

}  // namespace velpra
