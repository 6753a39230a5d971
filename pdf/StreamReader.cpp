/*
 * Turns a stream object's bytes into plain data: it finds them in the file view, decrypts them if
 * need be and runs them through the filter list. ReadChunk delivers the result piece by piece for
 * up to two filters, the first decoder filling a buffer that the second drains. DecodeStream loops
 * over ReadChunk to fill a vector, while DecodeStreamAll runs longer chains one whole filter at a
 * time. Position, cipher and stage buffers are shared state, so BeginDecoding and EndDecoding
 * rewind them together. Pieces point into the file view or the reader's own buffers and hold good
 * just until the next read or the end of decoding.
 */
#include "pdf/StreamReader.h"

#include <algorithm>
#include <new>

#include "codec/CodecChannel.h"
#include "pdf/Document.h"
#include "pdf/FilterParameters.h"
#include "pdf/Limits.h"
#include "pdf/NameTable.h"
#include "pdf/SecurityHandler.h"

namespace velpra {

namespace {

// Largest piece a stage hands out, and the smallest stage buffer (so that a
// decoder always has room to make progress, even for an empty stream).
constexpr uint32_t kStageCapacity = 65536;
constexpr uint32_t kMinStageCapacity = 4096;

// Takes 64 bits so that a caller's length times 8 cannot wrap. A wish for 800 bytes gives 4096,
// one for 80000 gives 65536.
uint32_t StageCapacity(uint64_t wanted) {
    return static_cast<uint32_t>(
        std::clamp<uint64_t>(wanted, kMinStageCapacity, kStageCapacity));
}

// An element that is not a direct name gives 0 but still fills its slot, so names and parameters
// stay aligned by index.
NameId FilterNameOf(PdfObject element) {
    return IsDirect(element, kName) ? static_cast<NameId>(PayloadOf(element)) : 0;
}

// A Crypt filter decrypts (the security handler reads which filter it
// names); it is no decoding step, so the filter lists leave it out.
bool IsCryptFilter(const Document& doc, PdfObject element) {
    return IsDirect(element, kName) && doc.Names().TextOf(static_cast<NameId>(PayloadOf(element))) == "Crypt";
}

// Stores up to `stored` filters and their parameters; returns the true count.
uint32_t ReadFilters(const Document& doc, PdfObject stream, uint32_t stored, NameId* names,
                     PdfObject* params) {
    const PdfObject dictionary = StreamDict(doc, stream);
    const PdfObject filter = DictGet(doc, dictionary, nm::Filter);
    uint32_t count = 0;
    // Set to 1 when a leading Crypt entry is dropped; the same shift is then applied to
    // DecodeParms, whose array still has an entry for it. With [Crypt, A], names[0] is A and
    // params[0] is element 1 of the parameters.
    uint32_t skipped = 0;
    if (IsDirect(filter, kName)) {
        count = IsCryptFilter(doc, filter) ? 0 : 1;
        if (stored > 0 && count > 0) {
            names[0] = FilterNameOf(filter);
        }
    } else if (IsDirect(filter, kArray)) {
        count = ArrayCount(doc, filter);
        // Crypt is left out just in first place; further down an array it counts as an ordinary
        // filter.
        if (count > 0 && IsCryptFilter(doc, ArrayAt(doc, filter, 0))) {
            skipped = 1;
            --count;
        }
        for (uint32_t i = 0; i < count && i < stored; ++i) {
            names[i] = FilterNameOf(ArrayAt(doc, filter, i + skipped));
        }
    }
    if (!DictHas(doc, dictionary, nm::DecodeParms)) {
        for (uint32_t i = 0; i < count && i < stored; ++i) {
            params[i] = MakeNull();
        }
        return count;
    }
    const PdfObject parms = DictGet(doc, dictionary, nm::DecodeParms);
    if (!IsDirect(filter, kArray)) {
        if (stored > 0 && count > 0) {
            // With a single filter name, the DecodeParms value is taken as it stands, whatever its
            // type.
            params[0] = parms;
        }
    } else if (IsDirect(parms, kArray)) {
        for (uint32_t i = 0; i < count && i < stored; ++i) {
            params[i] = ArrayAt(doc, parms, i + skipped);
        }
    }
    return count;
}

// Runs one decoder over all of input, appending to out (at most limit
// bytes). 0 or -1.
int32_t DecodeWhole(CodecChannel& channel, const uint8_t* input, uint32_t length, uint32_t limit,
                    std::vector<uint8_t>& out) {
    std::vector<uint8_t> piece(kStageCapacity);
    uint32_t taken = 0;
    // Counts calls in a row that neither took input nor gave output; without this bound a stuck
    // decoder would loop forever.
    uint32_t idle = 0;
    for (;;) {
        // In: the bytes on offer; out: the bytes taken. Once everything is taken, the decoder gets
        // a null pointer and 0, which tells it that the input has ended.
        uint32_t offered = length - taken;
        uint32_t produced = static_cast<uint32_t>(piece.size());
        const int32_t status =
            channel.Decode(offered > 0 ? input + taken : nullptr, &offered, piece.data(), &produced);
        if (status == kChunkError) {
            return -1;
        }
        taken += std::min(offered, length - taken);
        if (produced > 0) {
            // Written as a subtraction after the size test so that the sum cannot wrap in 32 bits.
            // A piece that would cross the limit is dropped whole, and what was appended before
            // stays in out.
            if (out.size() > limit || produced > limit - out.size()) {
                return -1;
            }
            out.insert(out.end(), piece.begin(), piece.begin() + produced);
        }
        if (status == kChunkLast) {
            return 0;
        }
        idle = (produced == 0 && offered == 0) ? idle + 1 : 0;
        if (idle >= kMaxIdleDecodeCalls) {
            return -1;
        }
    }
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void FreeBuffer(std::vector<uint8_t>& buffer) { std::vector<uint8_t>().swap(buffer); }

// Room made ahead for the decoded bytes of encoded bytes through filters:
// exact without a filter, a typical expansion otherwise (the buffer still
// grows past it), never more than the limit allows or than the bound that
// keeps a small stream claiming a lot.
size_t DecodedReservation(uint32_t encoded, uint32_t filters, uint32_t limit) {
    constexpr uint64_t kMostReserved = uint64_t{16} * 1024 * 1024;
    // 1000 encoded bytes through one filter reserve 8096; 10 MiB would ask for just over 40 MiB
    // and is held to 16 MiB, or to limit if that is lower.
    const uint64_t estimate = filters == 0 ? encoded : uint64_t{encoded} * 4 + 4096;
    return static_cast<size_t>(std::min({estimate, uint64_t{limit}, kMostReserved}));
}

}  // namespace

uint32_t GetStreamFilters(const Document& doc, PdfObject stream, NameId names[2], PdfObject params[2]) {
    return ReadFilters(doc, stream, 2, names, params);
}

uint32_t GetAllStreamFilters(const Document& doc, PdfObject stream, std::vector<NameId>& names,
                             std::vector<PdfObject>& params) {
    // The first pass stores nothing (stored is 0, so the null pointers are not touched) and just
    // counts; the second fills vectors of exactly that size.
    const uint32_t count = ReadFilters(doc, stream, 0, nullptr, nullptr);
    names.assign(count, 0);
    params.assign(count, MakeNull());
    ReadFilters(doc, stream, count, names.data(), params.data());
    return count;
}

StreamReader::StreamReader(Document& doc, ObjectRef ref, PdfObject stream, bool decrypt)
    : doc_(doc), ref_(ref), stream_(stream) {
    if (doc.view != nullptr && IsDirect(stream, kStream)) {
        const uint32_t offset = StreamDataOffset(doc, stream);
        // Tested before the subtraction below, which would wrap for an offset past the end. In a
        // file of 1000 bytes, a stream at 900 that declares 300 gets 100.
        if (offset <= doc.fileSize) {
            data_ = doc.view + offset;
            // A declared length that runs past the end of the file is cut there.
            length_ = std::min(StreamDataLength(doc, stream), doc.fileSize - offset);
        }
    }
    plainLength_ = length_;
    if (decrypt && doc.encrypted && doc.securityHandler != nullptr) {
        const SecurityHandler& security = *doc.securityHandler;
        const CryptMethod method = security.StreamMethod(stream);
        if (method != CryptMethod::kNone) {
            encrypted_ = true;
            decryptor_ = security.Decryptor(ref, method);
            const std::optional<uint32_t> plain = decryptor_.PlainLength({data_, length_});
            if (!plain) {
                // Damaged AES data (cut, partial blocks, bad padding): the
                // stream reads as empty.
                RecordError(doc, kErrDecode, ref);
                length_ = 0;
            }
            // Shorter than length_ for AES, where the IV and the padding take up room;
            // DecryptNextPiece cuts its output to this.
            plainLength_ = plain.value_or(0);
            // A stream below 64 KiB is decrypted in one piece. Longer ones go in pieces of 65536
            // bytes, a multiple of the 16-byte AES block, so no block is split between two calls.
            decryptBuffer_.resize(std::min(length_, kStageCapacity));
            RestartCipher();
        }
    }
    filterCount_ = GetStreamFilters(doc, stream_, filterNames_, filterParams_);
}

StreamReader::~StreamReader() {
    if (decoding_) {
        EndDecoding();
    }
}

PdfObject StreamReader::FilterParams(uint32_t index) const {
    return index < 2 ? filterParams_[index] : MakeNull();
}

// Puts the cipher and position_ back to the start of the encrypted data. Both must move together,
// since the key stream or block chain depends on every byte before.
void StreamReader::RestartCipher() {
    if (!encrypted_) {
        return;
    }
    // AES data starts after the IV.
    const uint32_t prefix = std::min(decryptor_.Prefix(), length_);
    // Data too short to hold the whole prefix passes null instead of a pointer that would be read
    // past the end.
    if (!decryptor_.Restart(prefix == decryptor_.Prefix() ? data_ : nullptr)) {
        position_ = length_;  // nothing can be decrypted
        return;
    }
    position_ = prefix;
    plainEmitted_ = 0;
}

// Decrypts the next piece into decryptBuffer_, overwriting the last one, and returns how many of
// its bytes are data. A cipher failure moves position_ to the end, so callers see the input as
// used up.
uint32_t StreamReader::DecryptNextPiece() {
    uint32_t n = std::min(static_cast<uint32_t>(decryptBuffer_.size()), length_ - position_);
    if (!decryptor_.Process(data_ + position_, n, decryptBuffer_.data())) {
        position_ = length_;
        return 0;
    }
    // Moves by the encrypted count, before n is cut to the plain one. With 48 bytes of AES data
    // and a plain length of 27, position_ goes from 16 to 48 while 27 bytes are returned.
    position_ += n;
    // The padding at the end of AES data is not data.
    n = std::min(n, plainLength_ - plainEmitted_);
    plainEmitted_ += n;
    return n;
}

int32_t StreamReader::ReadRawChunk(const uint8_t** bytes, uint32_t* count) {
    // Unencrypted data is handed out whole, straight from the file view. position_ does not move,
    // so a caller has to stop at kChunkLast or it gets the same bytes again.
    if (!encrypted_) {
        *bytes = data_;
        *count = length_;
        return kChunkLast;
    }
    if (position_ == 0) {
        RestartCipher();
    }
    const uint32_t n = DecryptNextPiece();
    *bytes = decryptBuffer_.data();
    *count = n;
    return position_ < length_ ? kChunkMore : kChunkLast;
}

// Starts a pass from the first byte, dropping one that is under way. decoding_ is set last, so if
// an allocation throws here the reader does not count as decoding.
void StreamReader::BeginDecoding() {
    if (decoding_) {
        EndDecoding();
    }
    position_ = 0;
    // Must follow the reset of position_: for AES it moves position_ on past the IV, and without
    // encryption it leaves the 0 in place.
    RestartCipher();
    decrypted_ = 0;
    decryptUsed_ = 0;
    // Cleared first because GetStreamFilters does not write every slot, and values from an earlier
    // pass would otherwise remain.
    filterNames_[0] = filterNames_[1] = 0;
    filterParams_[0] = filterParams_[1] = MakeNull();
    filterCount_ = GetStreamFilters(doc_, stream_, filterNames_, filterParams_);
    if (filterCount_ == 1) {
        channels_[0] = NewCodecChannel(doc_, 0, DecoderKindOfFilter(doc_, filterNames_[0]), filterParams_[0]);
        stage1Buffer_.resize(StageCapacity(uint64_t{length_} * 8));
    } else if (filterCount_ == 2) {
        channels_[0] = NewCodecChannel(doc_, 0, DecoderKindOfFilter(doc_, filterNames_[0]), filterParams_[0]);
        channels_[1] = NewCodecChannel(doc_, 1, DecoderKindOfFilter(doc_, filterNames_[1]), filterParams_[1]);
        // For 1000 encoded bytes, the first stage gets 5096 bytes and the second 4096, its 2000
        // being raised to the minimum.
        stage1Buffer_.resize(StageCapacity(uint64_t{length_} + 4096));
        stage2Buffer_.resize(StageCapacity(uint64_t{length_} * 2));
    }
    stage1Produced_ = stage1Used_ = stage2Produced_ = 0;
    stage1Finished_ = false;
    endStatus_ = kChunkMore;
    decoding_ = true;
}

// Frees the decoders and stage buffers and rewinds, so the next ReadChunk starts again from the
// first byte. Pieces handed out from the stage buffers are invalid afterwards.
void StreamReader::EndDecoding() {
    channels_[1].reset();
    channels_[0].reset();
    FreeBuffer(stage1Buffer_);
    FreeBuffer(stage2Buffer_);
    stage1Produced_ = stage1Used_ = stage2Produced_ = 0;
    position_ = 0;
    decrypted_ = decryptUsed_ = 0;
    RestartCipher();
    decoding_ = false;
}

void StreamReader::RefillDecrypted() {
    // Bytes the decoder has not taken yet must survive, so the buffer is refilled only once it is
    // used up.
    if (decryptUsed_ < decrypted_ || position_ >= length_) {
        return;
    }
    decrypted_ = DecryptNextPiece();
    decryptUsed_ = 0;
}

// Offers the first decoder whatever input is at hand and leaves its output in stage1Buffer_.
// Progress is kept in decryptUsed_ for encrypted data, since position_ has already run ahead to
// the end of the decrypted piece, and in position_ otherwise.
int32_t StreamReader::DecodeFirstStage(uint32_t* consumed) {
    const uint8_t* input;
    uint32_t available;
    if (encrypted_) {
        RefillDecrypted();
        input = decryptBuffer_.data() + decryptUsed_;
        available = decrypted_ - decryptUsed_;
    } else {
        available = length_ - position_;
        input = available > 0 ? data_ + position_ : nullptr;
    }
    uint32_t taken = available;
    stage1Produced_ = static_cast<uint32_t>(stage1Buffer_.size());
    const int32_t status = channels_[0]->Decode(available > 0 ? input : nullptr, &taken,
                                                stage1Buffer_.data(), &stage1Produced_);
    // Keeps the read position within the input even if a decoder reports more than it was offered.
    taken = std::min(taken, available);
    if (encrypted_) {
        decryptUsed_ += taken;
    } else {
        position_ += taken;
    }
    *consumed = taken;
    return status;
}

// Calls the decoder until it gives bytes, ends or fails, so a caller does not see an empty piece
// with kChunkMore. The last bytes may arrive together with kChunkLast.
int32_t StreamReader::ReadOneFilter(const uint8_t** bytes, uint32_t* count) {
    for (uint32_t idle = 0;;) {
        uint32_t consumed = 0;
        const int32_t status = DecodeFirstStage(&consumed);
        if (status == kChunkError) {
            endStatus_ = kChunkError;
            return kChunkError;
        }
        if (status == kChunkLast) {
            endStatus_ = kChunkLast;
        }
        if (stage1Produced_ > 0 || status == kChunkLast) {
            *bytes = stage1Buffer_.data();
            *count = stage1Produced_;
            return status == kChunkLast ? kChunkLast : kChunkMore;
        }
        // Taking input without output counts as progress here, as some decoders must read a good
        // deal before the first byte comes out.
        idle = consumed > 0 ? 0 : idle + 1;
        if (idle >= kMaxIdleDecodeCalls) {
            endStatus_ = kChunkError;
            return kChunkError;
        }
    }
}

int32_t StreamReader::ReadTwoFilters(const uint8_t** bytes, uint32_t* count) {
    for (uint32_t idle = 0;;) {
        bool progress = false;
        // The first decoder writes from the start of stage1Buffer_, so it runs only when the
        // second has taken all of the previous output. If 3000 of 5000 bytes were taken, the next
        // round offers the other 2000 instead.
        if (stage1Used_ >= stage1Produced_ && !stage1Finished_) {
            uint32_t consumed = 0;
            const int32_t status = DecodeFirstStage(&consumed);
            stage1Used_ = 0;
            // A fault in the first filter ends the data as a fault, not as
            // a short stream.
            if (status == kChunkError) {
                endStatus_ = kChunkError;
                return kChunkError;
            }
            stage1Finished_ = status == kChunkLast;
            progress = consumed > 0 || stage1Produced_ > 0;
        }
        // The second decoder takes an empty offer as the end of its input,
        // so it is only called with nothing when the first one is done.
        if (stage1Used_ < stage1Produced_ || stage1Finished_) {
            const uint32_t available = stage1Produced_ - stage1Used_;
            uint32_t taken = available;
            stage2Produced_ = static_cast<uint32_t>(stage2Buffer_.size());
            const int32_t status = channels_[1]->Decode(
                available > 0 ? stage1Buffer_.data() + stage1Used_ : nullptr, &taken,
                stage2Buffer_.data(), &stage2Produced_);
            if (status == kChunkError) {
                endStatus_ = kChunkError;
                return kChunkError;
            }
            taken = std::min(taken, available);
            stage1Used_ += taken;
            // The end of the second filter ends the data, even if the first still has output or
            // input left.
            if (status == kChunkLast) {
                endStatus_ = kChunkLast;
            }
            if (stage2Produced_ > 0 || status == kChunkLast) {
                *bytes = stage2Buffer_.data();
                *count = stage2Produced_;
                return status == kChunkLast ? kChunkLast : kChunkMore;
            }
            progress = progress || taken > 0;
        }
        // A round counts as idle only if neither stage moved.
        idle = progress ? 0 : idle + 1;
        if (idle >= kMaxIdleDecodeCalls) {
            endStatus_ = kChunkError;
            return kChunkError;
        }
    }
}

int32_t StreamReader::ReadChunk(const uint8_t** bytes, uint32_t* count) {
    *bytes = nullptr;
    *count = 0;
    if (!decoding_) {
        BeginDecoding();
    }
    if (filterCount_ == 0) {
        return ReadRawChunk(bytes, count);
    }
    // Longer chains give an empty last piece here; DecodeStreamAll is the way to decode them.
    if (filterCount_ > 2) {
        return kChunkLast;
    }
    // After the end or a fault, further calls repeat that status with no bytes and leave the
    // decoders alone.
    if (endStatus_ != kChunkMore) {
        return endStatus_;
    }
    return filterCount_ == 1 ? ReadOneFilter(bytes, count) : ReadTwoFilters(bytes, count);
}

// Replaces out with the whole decoded stream, from the first byte even if ReadChunk had already
// read part of it.
Status StreamReader::DecodeStream(std::vector<uint8_t>& out) {
    FreeBuffer(out);
    int32_t error = 0;
    const uint32_t limit = DecodedByteLimit();
    try {
        BeginDecoding();
        out.reserve(DecodedReservation(length_, filterCount_, limit));
        for (;;) {
            const uint8_t* piece = nullptr;
            uint32_t n = 0;
            const int32_t status = ReadChunk(&piece, &n);
            if (status == kChunkError) {
                error = kErrDecode;
                break;
            }
            if (n > 0) {
                if (out.size() > limit || n > limit - out.size()) {
                    error = kErrDecode;  // more output than any real stream gives
                    break;
                }
                out.insert(out.end(), piece, piece + n);
            }
            if (status == kChunkLast) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        error = kErrMemory;
    }
    // Called without a test of decoding_, because BeginDecoding may have thrown after making some
    // of the channels and buffers.
    EndDecoding();
    // The bytes decoded before the fault stay in out and the error is returned but not recorded.
    // Running out of memory still empties out.
    if (error == kErrDecode && keepDecodedOnError_) {
        return error;
    }
    if (error != 0) {
        FreeBuffer(out);
        RecordFailure(error);
    }
    return error;
}

// Gives the stream's bytes before any filter: a pointer into the file view when unencrypted, else
// into raw, which must then outlive the use of *bytes.
void StreamReader::GatherRaw(std::vector<uint8_t>& raw, const uint8_t** bytes, uint32_t* count) {
    if (!encrypted_) {
        *bytes = data_;
        *count = length_;
        return;
    }
    raw.clear();
    raw.reserve(length_);
    RestartCipher();
    for (uint32_t guard = 0; position_ < length_ && guard < 0x10000000; ++guard) {
        const uint32_t n = DecryptNextPiece();
        raw.insert(raw.end(), decryptBuffer_.begin(), decryptBuffer_.begin() + n);
    }
    // Rewinds so that a later read does not start at the end with a used-up cipher.
    position_ = 0;
    RestartCipher();
    *bytes = raw.data();
    *count = static_cast<uint32_t>(raw.size());
}

Status StreamReader::DecodeStreamAll(std::vector<uint8_t>& out) {
    std::vector<NameId> names;
    std::vector<PdfObject> params;
    const uint32_t count = GetAllStreamFilters(doc_, stream_, names, params);
    if (count <= 2) {
        return DecodeStream(out);
    }
    // GatherRaw uses the same cipher and position, so an open piecewise pass has to end first.
    if (decoding_) {
        EndDecoding();
    }
    FreeBuffer(out);
    int32_t error = 0;
    if (count > kMaxStreamFilters) {
        error = kErrDecode;
    } else {
        try {
            std::vector<uint8_t> current;
            std::vector<uint8_t> next;
            const uint8_t* input = nullptr;
            uint32_t inputLength = 0;
            GatherRaw(current, &input, &inputLength);
            for (uint32_t i = 0; i < count && error == 0; ++i) {
                CodecChannel channel = MakeCodecChannel(doc_, 0, DecoderKindOfFilter(doc_, names[i]), params[i]);
                next.clear();
                next.reserve(DecodedReservation(inputLength, 1, DecodedByteLimit()));
                if (DecodeWhole(channel, input, inputLength, DecodedByteLimit(), next) != 0) {
                    error = kErrDecode;
                }
                // The output becomes the next input, and the old input buffer is reused for
                // output. input must be set again after the swap, as it would otherwise point into
                // the buffer about to be overwritten.
                current.swap(next);
                input = current.data();
                inputLength = static_cast<uint32_t>(current.size());
            }
            // After a fault with keepDecodedOnError_ set, out receives what the failing filter had
            // produced; the filters after it have not run.
            if (error == 0 || keepDecodedOnError_) {
                out.swap(current);
            }
        } catch (const std::bad_alloc&) {
            error = kErrMemory;
        }
    }
    if (error == kErrDecode && keepDecodedOnError_) {
        return error;
    }
    if (error != 0) {
        FreeBuffer(out);
        RecordFailure(error);
    }
    return error;
}

// DecodeStream applies this to the final output, DecodeStreamAll to the output of each filter when
// there are more than two.
uint32_t StreamReader::DecodedByteLimit() const {
    return doc_.limits.decodedStreamBytes;
}

void StreamReader::RecordFailure(int32_t code) const {
    RecordError(doc_, code, MakeNull());
}

}  // namespace velpra
