/* The flattening module: renders page regions with MuPDF. One MuPDF context
 * per document, so documents on separate threads share nothing. */
#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "velpra_flatten.h"

#if defined(_WIN32)
#define VELPRA_FLATTEN_EXPORT __declspec(dllexport)
#else
#define VELPRA_FLATTEN_EXPORT __attribute__((visibility("default")))
#endif

/* Resources MuPDF keeps between renders of one document (fonts, images). */
#define FLATTEN_STORE_BYTES (64u << 20)
/* The most password bytes passed on: more than any revision reads. */
#define FLATTEN_MAX_PASSWORD 1024u

/* What MuPDF may hold for one document at a time, samples included: a
 * hostile file fails to render instead of exhausting memory. */
#define FLATTEN_HEAP_BYTES ((size_t)1 << 30)

/* Each block carries its size in front, so that the budget is exact. */
typedef struct {
    size_t used;
} Budget;
#define BLOCK_HEAD ((size_t)_Alignof(max_align_t))

static void* BudgetMalloc(void* user, size_t size) {
    Budget* budget = (Budget*)user;
    unsigned char* block;
    if (size > FLATTEN_HEAP_BYTES - budget->used || size > SIZE_MAX - BLOCK_HEAD) return NULL;
    block = (unsigned char*)malloc(size + BLOCK_HEAD);
    if (block == NULL) return NULL;
    memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + BLOCK_HEAD;
}

static void BudgetFree(void* user, void* pointer) {
    Budget* budget = (Budget*)user;
    size_t size;
    unsigned char* block;
    if (pointer == NULL) return;
    block = (unsigned char*)pointer - BLOCK_HEAD;
    memcpy(&size, block, sizeof size);
    budget->used -= size;
    free(block);
}

static void* BudgetRealloc(void* user, void* pointer, size_t size) {
    Budget* budget = (Budget*)user;
    size_t old;
    unsigned char* block;
    if (pointer == NULL) return BudgetMalloc(user, size);
    if (size == 0) {
        BudgetFree(user, pointer);
        return NULL;
    }
    block = (unsigned char*)pointer - BLOCK_HEAD;
    memcpy(&old, block, sizeof old);
    if (size > old && (size - old > FLATTEN_HEAP_BYTES - budget->used || size > SIZE_MAX - BLOCK_HEAD)) {
        return NULL;
    }
    block = (unsigned char*)realloc(block, size + BLOCK_HEAD);
    if (block == NULL) return NULL;
    memcpy(block, &size, sizeof size);
    budget->used = budget->used - old + size;
    return block + BLOCK_HEAD;
}

struct VelpraFlattenDocument {
    fz_context* ctx;
    pdf_document* doc;
    Budget* budget;
};

/* The file's problems are the converter's to report; MuPDF keeps quiet. */
static void Quiet(void* user, const char* message) {
    (void)user;
    (void)message;
}

VELPRA_FLATTEN_EXPORT VelpraFlattenDocument* VelpraFlattenOpen(const uint8_t* bytes, size_t size,
                                                              const uint8_t* password, size_t length,
                                                              int32_t* result) {
    volatile int32_t outcome = VELPRA_FLATTEN_E_OPEN;
    const size_t used = length > FLATTEN_MAX_PASSWORD ? FLATTEN_MAX_PASSWORD : length;
    VelpraFlattenDocument* document;
    fz_context* ctx;
    Budget* budget;
    fz_alloc_context allocator;
    fz_stream* volatile stream = NULL;
    pdf_document* volatile doc = NULL;
    char pw[FLATTEN_MAX_PASSWORD + 1];

    if (bytes == NULL || size == 0 || (password == NULL && length != 0)) {
        if (result) *result = VELPRA_FLATTEN_E_ARGUMENT;
        return NULL;
    }
    budget = (Budget*)calloc(1, sizeof *budget);
    if (budget == NULL) {
        if (result) *result = VELPRA_FLATTEN_E_OPEN;
        return NULL;
    }
    allocator.user = budget;
    allocator.malloc = BudgetMalloc;
    allocator.realloc = BudgetRealloc;
    allocator.free = BudgetFree;
    ctx = fz_new_context(&allocator, NULL, FLATTEN_STORE_BYTES);
    if (ctx == NULL) {
        free(budget);
        if (result) *result = VELPRA_FLATTEN_E_OPEN;
        return NULL;
    }
    fz_set_warning_callback(ctx, Quiet, NULL);
    fz_set_error_callback(ctx, Quiet, NULL);
    fz_try(ctx) {
        stream = fz_open_memory(ctx, bytes, size);
        doc = pdf_open_document_with_stream(ctx, stream);
        outcome = VELPRA_FLATTEN_OK;
        if (pdf_needs_password(ctx, doc)) {
            if (used > 0) memcpy(pw, password, used);
            pw[used] = '\0';
            if (!pdf_authenticate_password(ctx, doc, pw)) outcome = VELPRA_FLATTEN_E_PASSWORD;
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        outcome = VELPRA_FLATTEN_E_OPEN;
    }
    memset(pw, 0, sizeof pw);
    document = NULL;
    if (outcome == VELPRA_FLATTEN_OK) {
        document = (VelpraFlattenDocument*)calloc(1, sizeof *document);
        if (document == NULL) outcome = VELPRA_FLATTEN_E_OPEN;
    }
    if (outcome != VELPRA_FLATTEN_OK) {
        pdf_drop_document(ctx, doc);
        fz_drop_context(ctx);
        free(budget);
        if (result) *result = outcome;
        return NULL;
    }
    document->ctx = ctx;
    document->doc = doc;
    document->budget = budget;
    if (result) *result = VELPRA_FLATTEN_OK;
    return document;
}

VELPRA_FLATTEN_EXPORT int32_t VelpraFlattenRender(VelpraFlattenDocument* document, uint32_t number,
                                                  uint32_t generation, const double region[4], uint32_t width,
                                                  uint32_t height, uint32_t components, uint8_t* samples,
                                                  size_t capacity) {
    fz_context* ctx;
    pdf_document* doc;
    pdf_obj* volatile ref = NULL;
    pdf_page* volatile page = NULL;
    fz_pixmap* volatile pixmap = NULL;
    fz_device* volatile device = NULL;
    fz_colorspace* space;
    volatile int32_t outcome = VELPRA_FLATTEN_E_RENDER;
    double rw, rh;

    if (document == NULL || region == NULL || samples == NULL || width == 0 || height == 0 ||
        width > INT_MAX / 4 || height > INT_MAX / 4 || (components != 1 && components != 3 && components != 4)) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    if ((uint64_t)width * height * components > capacity || (uint64_t)width * components > INT_MAX) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    rw = region[2] - region[0];
    rh = region[3] - region[1];
    if (!isfinite(rw) || !isfinite(rh) || !isfinite(region[0]) || !isfinite(region[3]) || rw <= 0 || rh <= 0) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    ctx = document->ctx;
    doc = document->doc;
    space = components == 1 ? fz_device_gray(ctx) : components == 3 ? fz_device_rgb(ctx) : fz_device_cmyk(ctx);
    /* No ink: white for the additive spaces, zero for CMYK. */
    memset(samples, components == 4 ? 0 : 255, (size_t)width * height * components);

    fz_try(ctx) {
        fz_rect box;
        fz_matrix pageCtm, toPixels, transform;
        int index;
        ref = pdf_new_indirect(ctx, doc, (int)number, (int)generation);
        index = pdf_lookup_page_number(ctx, doc, ref);
        if (index < 0) {
            outcome = VELPRA_FLATTEN_E_PAGE;
        } else {
            page = pdf_load_page(ctx, doc, index);
            pdf_page_transform(ctx, page, &box, &pageCtm);
            /* User space to pixels: x right from region[0], y down from region[3]. */
            toPixels = fz_make_matrix((float)(width / rw), 0, 0, (float)(-(height / rh)),
                                      (float)(-region[0] * (width / rw)), (float)(region[3] * (height / rh)));
            /* The page is run through its own transform first. */
            transform = fz_concat(fz_invert_matrix(pageCtm), toPixels);
            pixmap = fz_new_pixmap_with_data(ctx, space, (int)width, (int)height, NULL, 0,
                                             (int)(width * components), samples);
            device = fz_new_draw_device(ctx, fz_identity, pixmap);
            pdf_run_page_contents(ctx, page, device, transform, NULL);
            fz_close_device(ctx, device);
            outcome = VELPRA_FLATTEN_OK;
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, (fz_page*)page);
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) {
        outcome = VELPRA_FLATTEN_E_RENDER;
    }
    return outcome;
}

VELPRA_FLATTEN_EXPORT void VelpraFlattenClose(VelpraFlattenDocument* document) {
    if (document == NULL) return;
    pdf_drop_document(document->ctx, document->doc);
    fz_drop_context(document->ctx);
    free(document->budget);
    free(document);
}
