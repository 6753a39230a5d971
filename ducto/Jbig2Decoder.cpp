// JBIG2 (embedded streams, as PDF carries them) through jbig2dec: the page
// bitmap of the data, with the segments of JBIG2Globals read first.
#include "ducto/Decoders.h"

#ifdef DUCTO_HAVE_JBIG2

#include "ducto/WholeInputDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <jbig2.h>
}

namespace velpra::ducto {
namespace {

constexpr size_t kMaxGlobals = size_t{64} << 20;
// What jbig2dec may hold at once: a page of 2^28 pixels (16384 x 16384, a
// sheet of A0 at 600 dpi) and its symbols. The bound is on time as much as
// on memory: decoding a region costs in proportion to its pixels, and a few
// bytes of data may declare any size.
constexpr size_t kMaxDecoderMemory = size_t{64} << 20;

// An allocator that refuses to go beyond a budget, so that a page or symbol
// dictionary declaring an absurd size fails instead of taking the machine.
struct BoundedAllocator {
    Jbig2Allocator base;
    size_t used = 0;

    static constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                                  : sizeof(size_t);

    static BoundedAllocator* of(Jbig2Allocator* a) { return reinterpret_cast<BoundedAllocator*>(a); }

    static void* allocate(Jbig2Allocator* a, size_t size) {
        BoundedAllocator* self = of(a);
        if (size > kMaxDecoderMemory - self->used) {
            return nullptr;
        }
        auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (block == nullptr) {
            return nullptr;
        }
        std::memcpy(block, &size, sizeof size);
        self->used += size;
        return block + kHeader;
    }
    static void release(Jbig2Allocator* a, void* p) {
        if (p == nullptr) {
            return;
        }
        unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
        size_t size = 0;
        std::memcpy(&size, block, sizeof size);
        of(a)->used -= size;
        std::free(block);
    }
    static void* reallocate(Jbig2Allocator* a, void* p, size_t size) {
        if (p == nullptr) {
            return allocate(a, size);
        }
        unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
        size_t old = 0;
        std::memcpy(&old, block, sizeof old);
        BoundedAllocator* self = of(a);
        if (size > old && size - old > kMaxDecoderMemory - self->used) {
            return nullptr;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
        if (grown == nullptr) {
            return nullptr;
        }
        std::memcpy(grown, &size, sizeof size);
        self->used = self->used - old + size;
        return grown + kHeader;
    }
};

// Messages of the library are not shown; the decoder's result says enough.
void quiet(void*, const char*, Jbig2Severity, uint32_t) {}

class Jbig2Decoder final : public WholeInputDecoder {
public:
    Jbig2Decoder(const uint8_t* globals, size_t globalsLength, void* context, DuctoRead read)
        : WholeInputDecoder(context, read), globals_(globals, globals + globalsLength) {
        allocator_.base = {&BoundedAllocator::allocate, &BoundedAllocator::release, &BoundedAllocator::reallocate};
    }

private:
    bool decodeAll(const std::vector<uint8_t>& input, std::vector<uint8_t>& out) override {
        Jbig2GlobalCtx* global = nullptr;
        if (!globals_.empty()) {
            Jbig2Ctx* globalCtx = jbig2_ctx_new(&allocator_.base, JBIG2_OPTIONS_EMBEDDED, nullptr, quiet, nullptr);
            if (globalCtx != nullptr) {
                // Damaged globals leave what they defined; the page may still decode.
                (void)jbig2_data_in(globalCtx, globals_.data(), globals_.size());
                global = jbig2_make_global_ctx(globalCtx);
            }
        }
        bool ok = false;
        if (Jbig2Ctx* ctx = jbig2_ctx_new(&allocator_.base, JBIG2_OPTIONS_EMBEDDED, global, quiet, nullptr)) {
            const bool clean = input.empty() || jbig2_data_in(ctx, input.data(), input.size()) >= 0;
            // A page without its end segment, or cut short, shows what was decoded.
            (void)jbig2_complete_page(ctx);
            if (Jbig2Image* page = jbig2_page_out(ctx)) {
                const bool copied = copyInverted(*page, out);
                ok = clean && copied;
                jbig2_release_page(ctx, page);
            }
            jbig2_ctx_free(ctx);
        }
        if (global != nullptr) {
            jbig2_global_ctx_free(global);
        }
        return ok;
    }

    // JBIG2 marks black with 1; PDF's samples have 0 for black.
    static bool copyInverted(const Jbig2Image& page, std::vector<uint8_t>& out) {
        const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
        if (page.data == nullptr || rowBytes > page.stride) {
            return false;
        }
        out.resize(rowBytes * page.height);
        for (size_t y = 0; y < page.height; ++y) {
            const uint8_t* row = page.data + y * page.stride;
            uint8_t* to = out.data() + y * rowBytes;
            for (size_t x = 0; x < rowBytes; ++x) {
                to[x] = static_cast<uint8_t>(~row[x]);
            }
        }
        return true;
    }

    std::vector<uint8_t> globals_;
    BoundedAllocator allocator_{};
};

} // namespace

std::unique_ptr<Decoder> makeJbig2Decoder(const DuctoJbig2Parameters* parameters, void* context, DuctoRead read) {
    const uint8_t* globals = nullptr;
    size_t length = 0;
    if (parameters != nullptr) {
        if (parameters->reserved != 0 || parameters->globalsLength < 0 ||
            static_cast<size_t>(parameters->globalsLength) > kMaxGlobals) {
            return nullptr;
        }
        length = static_cast<size_t>(parameters->globalsLength);
        globals = reinterpret_cast<const uint8_t*>(parameters) + sizeof(DuctoJbig2Parameters);
    }
    return std::make_unique<Jbig2Decoder>(globals, length, context, read);
}

} // namespace velpra::ducto

#else

namespace velpra::ducto {
std::unique_ptr<Decoder> makeJbig2Decoder(const DuctoJbig2Parameters*, void*, DuctoRead) { return nullptr; }
} // namespace velpra::ducto

#endif
