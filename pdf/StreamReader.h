#pragma once
// Reading the data of a stream: its own bytes (decrypted in an encrypted
// file), the decoded bytes piece by piece, or all decoded bytes at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Status.h"
#include "pdf/PdfObject.h"
#include "pdf/ObjectDecryptor.h"

namespace velpra {

class CodecChannel;
class Document;

// Status of a piece: the last one, a decode error, or more to follow.
inline constexpr int32_t kChunkLast = 0;
inline constexpr int32_t kChunkError = -1;
inline constexpr int32_t kChunkMore = 1;

// The filters of a stream's dictionary: the first two names and parameter
// objects are stored (params untouched where the dictionary gives none, so
// callers null them first); returns the true number of filters. A Filter
// that is not a direct name or array (absent, or a reference) gives 0; an
// array element that is not a name gives NameId 0, which no decoder takes.
uint32_t GetStreamFilters(const Document& doc, PdfObject stream, NameId names[2], PdfObject params[2]);
// Every filter of the stream, with a parameter object (or null) for each.
uint32_t GetAllStreamFilters(const Document& doc, PdfObject stream, std::vector<NameId>& names,
                             std::vector<PdfObject>& params);

class StreamReader {
public:
    // stream belongs to the caller and must outlive the reader; ref is the
    // object it came from (its decryption key). decrypt = false reads the
    // bytes as stored even in an encrypted file (cross-reference streams).
    StreamReader(Document& doc, ObjectRef ref, PdfObject stream, bool decrypt = true);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    virtual ~StreamReader();

    // The stream's own bytes, piece by piece from the start. The bytes stay
    // owned by the reader and are valid until its next call.
    int32_t ReadRawChunk(const uint8_t** bytes, uint32_t* count);

    void BeginDecoding();
    // The next piece of decoded bytes (BeginDecoding is implied when it was
    // not called). -1 means a decode error, which callers report as -4092.
    int32_t ReadChunk(const uint8_t** bytes, uint32_t* count);
    void EndDecoding();

    // All decoded bytes (at most two filters; a stream with more gives no
    // bytes). 0, or -4092 recorded: decode error, unsupported filter, or more
    // output than the document's decoded-stream limit. out is empty after an
    // error.
    Status DecodeStream(std::vector<uint8_t>& out);
    // Like DecodeStream, but any number of filters (up to kMaxStreamFilters)
    // are applied one after another in memory.
    Status DecodeStreamAll(std::vector<uint8_t>& out);
    // From now on a decode error keeps the bytes decoded before it in out,
    // and DecodeStream and DecodeStreamAll return -4092 without recording
    // it: the caller reports the damage and goes on with what there is.
    void KeepDecodedOnError() { keepDecodedOnError_ = true; }

    ObjectRef Ref() const { return ref_; }
    PdfObject Stream() const { return stream_; }
    uint32_t FilterCount() const { return filterCount_; }
    NameId FilterName(uint32_t index) const { return index < 2 ? filterNames_[index] : 0; }
    PdfObject FilterParams(uint32_t index) const;
    // The stored data range, cut at the end of the file.
    const uint8_t* Data() const { return data_; }
    // How many bytes ReadRawChunk gives in all: the stored length, less the
    // IV and padding of AES data (0 for damaged AES data).
    uint32_t DataLength() const { return plainLength_; }
    bool Encrypted() const { return encrypted_; }

    // The document the stream belongs to.
    Document& Doc() const { return doc_; }

private:
    void RestartCipher();
    // Decrypts the next stored bytes into the decrypt buffer; the number of
    // data bytes among them.
    uint32_t DecryptNextPiece();
    // Decrypts the next raw bytes into the decrypt buffer when it is used up.
    void RefillDecrypted();
    // Runs channel 0 over the raw input into stage 1; status of the decoder.
    int32_t DecodeFirstStage(uint32_t* consumed);
    int32_t ReadOneFilter(const uint8_t** bytes, uint32_t* count);
    int32_t ReadTwoFilters(const uint8_t** bytes, uint32_t* count);
    // The whole raw data (decrypted when needed), for in-memory decoding.
    void GatherRaw(std::vector<uint8_t>& raw, const uint8_t** bytes, uint32_t* count);
    // Bytes one stream may decode to in memory.
    uint32_t DecodedByteLimit() const;
    void RecordFailure(int32_t code) const;

    Document& doc_;
    ObjectRef ref_;
    PdfObject stream_;
    uint32_t filterCount_ = 0;
    NameId filterNames_[2] = {};
    PdfObject filterParams_[2];
    std::unique_ptr<CodecChannel> channels_[2];
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    bool encrypted_ = false;
    // This reader's own, so other objects may be decrypted meanwhile.
    ObjectDecryptor decryptor_;
    uint32_t plainLength_ = 0;   // data bytes once decrypted
    uint32_t plainEmitted_ = 0;  // of them, decrypted since the last restart
    std::vector<uint8_t> decryptBuffer_;
    uint32_t decrypted_ = 0;
    uint32_t decryptUsed_ = 0;
    std::vector<uint8_t> stage1Buffer_;
    uint32_t stage1Produced_ = 0;
    uint32_t stage1Used_ = 0;
    std::vector<uint8_t> stage2Buffer_;
    uint32_t stage2Produced_ = 0;

    bool decoding_ = false;
    bool stage1Finished_ = false;
    bool keepDecodedOnError_ = false;
    int32_t endStatus_ = kChunkMore;  // kChunkLast or kChunkError once decoding has ended
};

}  // namespace velpra
