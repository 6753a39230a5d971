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
    /* Sum of the sizes MuPDF asked for in its live blocks; the BLOCK_HEAD bytes in front of them
       are not counted. */
    size_t used;
} Budget;
/* A whole unit of the strictest alignment is set aside for one size_t, so that the pointer behind
   it is aligned as malloc's own would be. */
#define BLOCK_HEAD ((size_t)_Alignof(max_align_t))

/* Allocates size bytes plus the head and returns the address behind the head. NULL stands for a
   spent budget as well as for a failed malloc; MuPDF treats both as out of memory. */
static void* BudgetMalloc(void* user, size_t size) {
    Budget* budget = (Budget*)user;
    unsigned char* block;
    /* used stays within the limit, so the subtraction cannot wrap, while used + size could. With
       1000 MiB of the 1 GiB in use, a request of 24 MiB still passes and one byte more does not.
       The second test keeps size + BLOCK_HEAD from overflowing. */
    if (size > FLATTEN_HEAP_BYTES - budget->used || size > SIZE_MAX - BLOCK_HEAD) return NULL;
    block = (unsigned char*)malloc(size + BLOCK_HEAD);
    if (block == NULL) return NULL;
    memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + BLOCK_HEAD;
}

/* Takes the block's size from its head to give it back to the budget, so pointer must come from
   BudgetMalloc or BudgetRealloc. */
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

/* Follows realloc's contract: a NULL pointer allocates, size 0 frees, and a failure leaves the old
   block valid and still counted. */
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
    /* Only the growth is held against the budget: going from 100 to 150 bytes needs 50 free ones.
       A block that shrinks passes even when the budget is spent. */
    if (size > old && (size - old > FLATTEN_HEAP_BYTES - budget->used || size > SIZE_MAX - BLOCK_HEAD)) {
        return NULL;
    }
    block = (unsigned char*)realloc(block, size + BLOCK_HEAD);
    if (block == NULL) return NULL;
    /* The head still holds the old size after the move; BudgetFree would give back the wrong
       amount if it were not rewritten. */
    memcpy(block, &size, sizeof size);
    budget->used = budget->used - old + size;
    return block + BLOCK_HEAD;
}

/* One open document with what it owns. The context allocates and frees through budget, so budget
   has to outlive both ctx and doc. */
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

/* Opens a PDF from memory and returns a handle for VelpraFlattenClose, or NULL with the reason in
   *result, which may itself be NULL. MuPDF reads from bytes without copying them, so they must
   stay in place until the document is closed. */
VELPRA_FLATTEN_EXPORT VelpraFlattenDocument* VelpraFlattenOpen(const uint8_t* bytes, size_t size,
                                                              const uint8_t* password, size_t length,
                                                              int32_t* result) {
    /* fz_try is built on setjmp: locals changed inside it and read after a throw are volatile, as
       their values would otherwise be indeterminate. */
    volatile int32_t outcome = VELPRA_FLATTEN_E_OPEN;
    /* A password of 2000 bytes is cut to 1024, which leaves room in pw for the terminator. */
    const size_t used = length > FLATTEN_MAX_PASSWORD ? FLATTEN_MAX_PASSWORD : length;
    VelpraFlattenDocument* document;
    fz_context* ctx;
    Budget* budget;
    fz_alloc_context allocator;
    fz_stream* volatile stream = NULL;
    pdf_document* volatile doc = NULL;
    char pw[FLATTEN_MAX_PASSWORD + 1];

    /* A NULL password is accepted as long as its length is 0. */
    if (bytes == NULL || size == 0 || (password == NULL && length != 0)) {
        if (result) *result = VELPRA_FLATTEN_E_ARGUMENT;
        return NULL;
    }
    /* On the heap and from plain calloc: the context that will use it does not exist yet, and it
       must last beyond this call. */
    budget = (Budget*)calloc(1, sizeof *budget);
    if (budget == NULL) {
        if (result) *result = VELPRA_FLATTEN_E_OPEN;
        return NULL;
    }
    allocator.user = budget;
    allocator.malloc = BudgetMalloc;
    allocator.realloc = BudgetRealloc;
    allocator.free = BudgetFree;
    /* No lock functions are given, so this context and what is opened with it must not be used by
       two threads at once. */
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
        /* The PDF opener is called directly, so no document handlers have to be registered with
           the context. */
        doc = pdf_open_document_with_stream(ctx, stream);
        /* Set before the password check, which may replace it; a throw from either step ends in
           fz_catch and overrides both. */
        outcome = VELPRA_FLATTEN_OK;
        /* MuPDF tries the empty password here itself, so a file that is encrypted but opens
           without one skips this block. */
        if (pdf_needs_password(ctx, doc)) {
            if (used > 0) memcpy(pw, password, used);
            pw[used] = '\0';
            if (!pdf_authenticate_password(ctx, doc, pw)) outcome = VELPRA_FLATTEN_E_PASSWORD;
        }
    }
    fz_always(ctx) {
        /* The document holds its own reference to the stream, so this one is dropped on success as
           well as on failure. */
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        outcome = VELPRA_FLATTEN_E_OPEN;
    }
    memset(pw, 0, sizeof pw);
    document = NULL;
    if (outcome == VELPRA_FLATTEN_OK) {
        /* Allocated outside MuPDF's budget and after fz_try, so a failure here is an ordinary
           outcome handled by the cleanup below. */
        document = (VelpraFlattenDocument*)calloc(1, sizeof *document);
        if (document == NULL) outcome = VELPRA_FLATTEN_E_OPEN;
    }
    if (outcome != VELPRA_FLATTEN_OK) {
        /* doc may still be NULL here, which the drop accepts. The document goes before its
           context, and the budget last, because both free their blocks through it. */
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

/* The page whose page object is number/generation, NULL when there is none;
 * throws when it cannot be loaded. */
static pdf_page* LoadPage(fz_context* ctx, pdf_document* doc, uint32_t number, uint32_t generation) {
    /* The page tree is searched by reference, so a temporary one is built from the two numbers and
       dropped again below. */
    pdf_obj* ref = pdf_new_indirect(ctx, doc, (int)number, (int)generation);
    pdf_page* volatile page = NULL;
    fz_try(ctx) {
        const int index = pdf_lookup_page_number(ctx, doc, ref);
        /* A negative index leaves page NULL, which the callers report as VELPRA_FLATTEN_E_PAGE; a
           throw becomes VELPRA_FLATTEN_E_RENDER instead. */
        if (index >= 0) page = pdf_load_page(ctx, doc, index);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    /* The caller owns this reference and has to drop it. */
    return page;
}

/* Runs content (the page's own when NULL) with the page's resources, set up
 * as the page's own content is: its default colour spaces and, for a page
 * with a transparency group, that group around it. */
/* The printable annotation appearances, widgets included, over the content. */
static void RunAnnotations(fz_context* ctx, pdf_page* page, fz_device* device, fz_matrix transform) {
    /* MuPDF keeps form widgets apart from the other annotations, and running the page contents
       paints neither, so both calls are needed. */
    pdf_run_page_annots_with_usage(ctx, page, device, transform, "Print", NULL);
    pdf_run_page_widgets_with_usage(ctx, page, device, transform, "Print", NULL);
}

/* Replacement content goes through a processor set up here, since MuPDF's page runner takes its
   content from the page. Errors are passed on to the caller's fz_try after the local objects are
   dropped. */
static void RunContent(fz_context* ctx, pdf_document* doc, pdf_page* page, fz_device* device, fz_matrix transform,
                       const uint8_t* content, size_t length) {
    fz_buffer* volatile buffer = NULL;
    pdf_processor* volatile proc = NULL;
    fz_default_colorspaces* volatile defaults = NULL;
    volatile int grouped = 0;
    fz_rect box;
    fz_matrix pageCtm, ctm;
    if (content == NULL) {
        /* This call applies the page's own transform, colour spaces and group itself, so transform
           is passed on as it came. */
        pdf_run_page_contents(ctx, page, device, transform, NULL);
        return;
    }
    pdf_page_transform(ctx, page, &box, &pageCtm);
    /* The page's transform goes first, as in pdf_run_page_contents, so that a caller's transform
       means the same on both paths. */
    ctm = fz_concat(pageCtm, transform);
    /* Tells the compiler that these change inside fz_try, so that the cleanup sees their current
       values. */
    fz_var(buffer);
    fz_var(proc);
    fz_var(defaults);
    fz_var(grouped);
    fz_try(ctx) {
        defaults = pdf_load_default_colorspaces(ctx, doc, page);
        /* The device needs the defaults as well as the processor below, since it resolves colours
           when it paints. */
        if (defaults != NULL) fz_set_default_colorspaces(ctx, device, defaults);
        buffer = fz_new_buffer_from_copied_data(ctx, content, length);
        if (page->transparency) {
            /* An isolated group without knockout, in Normal blend mode at full alpha, over the
               page box as it lies on the device. */
            fz_begin_group(ctx, device, fz_transform_rect(box, ctm), NULL, 1, 0, 0, 1);
            grouped = 1;
        }
        proc = pdf_new_run_processor(ctx, device, ctm, "View", NULL, defaults, NULL);
        /* Unlike the calls that take a content stream object, this one interprets a plain buffer
           against given resources, which is what replacement content needs. */
        pdf_process_glyph(ctx, proc, doc, pdf_page_resources(ctx, page), buffer);
        /* Closing lets the processor finish what the content left open on the device, and that has
           to happen inside the group. */
        pdf_close_processor(ctx, proc);
        if (grouped) {
            grouped = 0;
            fz_end_group(ctx, device);
        }
    }
    fz_always(ctx) {
        /* Objects that a throw kept from being created are still NULL, which these drops accept. */
        pdf_drop_processor(ctx, proc);
        fz_drop_buffer(ctx, buffer);
        fz_drop_default_colorspaces(ctx, defaults);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

/* Renders region, given as left, bottom, right, top in the page's user space, straight into
   samples: rows from the top down, components bytes per pixel, no padding and no alpha. Non-NULL
   content replaces the page's own content but uses its resources. */
VELPRA_FLATTEN_EXPORT int32_t VelpraFlattenRender(VelpraFlattenDocument* document, uint32_t number,
                                                  uint32_t generation, const double region[4], uint32_t width,
                                                  uint32_t height, uint32_t components, uint8_t* samples,
                                                  size_t capacity, const uint8_t* content, size_t contentLength,
                                                  uint32_t options) {
    fz_context* ctx;
    pdf_document* doc;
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
    /* The limits above keep the product below 2^29 * 2^29 * 4 = 2^60, so it fits 64 bits. A 100 by
       50 RGB image needs a capacity of 15000. The row length must also fit the int that MuPDF
       takes as stride. */
    if ((uint64_t)width * height * components > capacity || (uint64_t)width * components > INT_MAX) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    /* NULL content selects the page's own. Non-NULL content of length 0 is different: it paints
       nothing and leaves the background and, if asked for, the annotations. */
    if (content == NULL && contentLength != 0) return VELPRA_FLATTEN_E_ARGUMENT;
    rw = region[2] - region[0];
    rh = region[3] - region[1];
    /* NaN would slip through the <= tests, hence isfinite. A finite difference with one finite end
       makes the other end finite too, so region[1] and region[2] need no test of their own. */
    if (!isfinite(rw) || !isfinite(rh) || !isfinite(region[0]) || !isfinite(region[3]) || rw <= 0 || rh <= 0) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    ctx = document->ctx;
    doc = document->doc;
    /* These spaces belong to the context and are borrowed, so none is dropped below. */
    space = components == 1 ? fz_device_gray(ctx) : components == 3 ? fz_device_rgb(ctx) : fz_device_cmyk(ctx);
    /* No ink: white for the additive spaces, zero for CMYK. */
    memset(samples, components == 4 ? 0 : 255, (size_t)width * height * components);

    fz_try(ctx) {
        fz_rect box;
        fz_matrix pageCtm, toPixels, transform;
        page = LoadPage(ctx, doc, number, generation);
        if (page == NULL) {
            /* samples already holds the blank background at this point, though the call reports a
               failure. */
            outcome = VELPRA_FLATTEN_E_PAGE;
        } else {
            /* pageCtm leads from user space to MuPDF's page space, which includes the page's
               rotation and a y axis that runs down. */
            pdf_page_transform(ctx, page, &box, &pageCtm);
            /* User space to pixels: x right from region[0], y down from region[3]. */
            toPixels = fz_make_matrix((float)(width / rw), 0, 0, (float)(-(height / rh)),
                                      (float)(-region[0] * (width / rw)), (float)(region[3] * (height / rh)));
            /* The page is run through its own transform first. */
            transform = fz_concat(fz_invert_matrix(pageCtm), toPixels);
            /* Wraps the caller's memory instead of allocating, so the device paints directly into
               samples and dropping the pixmap leaves them in place. */
            pixmap = fz_new_pixmap_with_data(ctx, space, (int)width, (int)height, NULL, 0,
                                             (int)(width * components), samples);
            /* The device adds no transform of its own, because transform already ends in pixels. */
            device = fz_new_draw_device(ctx, fz_identity, pixmap);
            RunContent(ctx, doc, page, device, transform, content, contentLength);
            if (options & VELPRA_FLATTEN_WITH_ANNOTATIONS) RunAnnotations(ctx, page, device, transform);
            /* Closing completes the drawing and can throw, so success is recorded after it and not
               before. */
            fz_close_device(ctx, device);
            outcome = VELPRA_FLATTEN_OK;
        }
    }
    fz_always(ctx) {
        /* The device goes before the pixmap it paints into. Whatever was not created is NULL,
           which the drops accept. */
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, (fz_page*)page);
    }
    fz_catch(ctx) {
        /* samples may hold a partly painted page after this. */
        outcome = VELPRA_FLATTEN_E_RENDER;
    }
    return outcome;
}

/* The bounding device: runs a page without painting and collects the extent
 * of the marks that PostScript cannot paint as they are: marks under alpha,
 * inside a group with alpha, a blend mode or knockout, under a soft mask, and
 * text in Type 3 fonts (whose glyphs may hold any of these). Marks under a
 * clip are bounded by it; marks whose extent is unknown make the extent
 * everything. */
#define BOUND_MAX_DEPTH 256
/* Points around a mark that its edge can reach: anti-aliasing here, and a
 * PostScript fill, which paints every device pixel it touches, on a coarse
 * device. */
#define BOUND_EDGE 2.0

/* State of one nesting level. PushClip derives a level from the one below it, so the topmost alone
   tells what applies to a mark. */
typedef struct {
    fz_rect clip;     /* what the clips leave, intersected */
    int transparent;  /* everything painted here is transparent */
} BoundLevel;

typedef struct {
    /* Has to come first: MuPDF hands the callbacks an fz_device pointer, which they cast to
       BoundDevice. */
    fz_device super;
    /* Union of the transparent marks after clipping, in user space. Unlike cells it is not limited
       to region. */
    fz_rect found;
    /* The grid of cells over the region that transparent marks touch. */
    uint8_t* cells;
    /* Size of the grid, stored row by row; used when cells is not NULL. */
    uint32_t cols, rows;
    fz_rect region;
    int everything;  /* an extent could not be followed */
    int maskDefinition;  /* inside begin_mask .. end_mask: the mask's own marks */
    /* Count of open tiles, so that nested ones are followed to the last end_tile. */
    int tiles;
    int depth;       /* levels in use above the base */
    /* One entry more than the depth limit, because level 0 is the unclipped base and is not
       pushed. */
    BoundLevel levels[BOUND_MAX_DEPTH + 1];
    int groupDepth;  /* open groups; each makes what it holds transparent or not */
    /* Marks painted in subtractive (CMYK, separations) and in additive
     * colour spaces (RGB, Lab), over the whole page. */
    int subtractive, additive;
    /* Groups nested deeper than this are counted in groupDepth but not stored. */
    unsigned char groupTransparent[BOUND_MAX_DEPTH];
} BoundDevice;

static BoundLevel* Top(BoundDevice* dev) { return &dev->levels[dev->depth]; }

/* Tells whether a mark with this alpha ends up transparent, be it through its own alpha, an
   enclosing mask or clip level, or a group around it. */
static int Transparent(BoundDevice* dev, float alpha) {
    int i;
    if (alpha < 1.0f || Top(dev)->transparent) return 1;
    /* The whole stack is searched, since a plain group inside one with a blend mode is still
       subject to the outer one. groupDepth can run past the array, hence the second bound. */
    for (i = 0; i < dev->groupDepth && i < BOUND_MAX_DEPTH; ++i) {
        if (dev->groupTransparent[i]) return 1;
    }
    return 0;
}

/* Marks the cells that rect (grown by the anti-aliased edge) touches. */
static void MarkCells(BoundDevice* dev, fz_rect rect) {
    const double cw = (dev->region.x1 - dev->region.x0) / dev->cols;
    const double ch = (dev->region.y1 - dev->region.y0) / dev->rows;
    double c0, c1, r0, r1;
    uint32_t y, x0, x1, y0, y1;
    if (dev->cells == NULL) return;
    /* Rows run down from the region's top. */
    c0 = floor((rect.x0 - BOUND_EDGE - dev->region.x0) / cw);
    c1 = floor((rect.x1 + BOUND_EDGE - dev->region.x0) / cw);
    /* With a region from y 0 to 100 in 10 rows, a mark from y 70 to 80 gives r0 = floor(18 / 10) =
       1 and r1 = floor(32 / 10) = 3, the edge of 2 included. */
    r0 = floor((dev->region.y1 - rect.y1 - BOUND_EDGE) / ch);
    r1 = floor((dev->region.y1 - rect.y0 + BOUND_EDGE) / ch);
    /* Put as a negated conjunction so that NaN fails it and marks nothing. What passes overlaps
       the grid in both directions. */
    if (!(c1 >= 0 && r1 >= 0 && c0 < dev->cols && r0 < dev->rows)) return;
    /* Clamped before the cast, because converting a negative or oversized double to uint32_t is
       undefined. */
    x0 = c0 < 0 ? 0 : (uint32_t)c0;
    y0 = r0 < 0 ? 0 : (uint32_t)r0;
    x1 = c1 >= dev->cols ? dev->cols - 1 : (uint32_t)c1;
    y1 = r1 >= dev->rows ? dev->rows - 1 : (uint32_t)r1;
    for (y = y0; y <= y1; ++y) {
        /* x1 is the last column touched, not one past it, hence the + 1. */
        memset(dev->cells + (size_t)y * dev->cols + x0, 1, x1 - x0 + 1);
    }
}

/* Marks other than text laid out glyph by glyph enter the result here. Opaque ones are dropped,
   and so are those that define a soft mask, since they are not painted on the page. */
static void AddMark(BoundDevice* dev, fz_rect rect, float alpha) {
    if (dev->maskDefinition > 0 || !Transparent(dev, alpha)) return;
    if (dev->tiles > 0) {
        /* Tile content is in the tile's space, not the page's. */
        dev->everything = 1;
        return;
    }
    /* Clipped before it is added: a mark from x 0 to 500 under a clip from 100 to 200 widens found
       by 100 to 200 alone. */
    rect = fz_intersect_rect(rect, Top(dev)->clip);
    if (fz_is_empty_rect(rect)) return;
    dev->found = fz_union_rect(dev->found, rect);
    MarkCells(dev, rect);
}

/* Opens a level for a clip or a mask, to be closed by BoundPopClip. Intersecting with the level
   below means that nesting can narrow the clip but not widen it. */
static void PushClip(BoundDevice* dev, fz_rect rect, int transparent) {
    BoundLevel* top = Top(dev);
    if (dev->depth >= BOUND_MAX_DEPTH) {
        /* Too deep to follow: what follows is taken as unbounded. */
        dev->everything = 1;
        return;
    }
    dev->levels[dev->depth + 1].clip = fz_intersect_rect(top->clip, rect);
    /* Inherited, so a plain clip inside a mask stays transparent as well. */
    dev->levels[dev->depth + 1].transparent = top->transparent || transparent;
    ++dev->depth;
}

/* Counts the colour space of a mark, opaque or not, for the CMYK hint. Gray falls in neither
   count, so black text in a gray space does not speak against CMYK. */
static void NoteSpace(fz_context* ctx, fz_device* d, fz_colorspace* cs) {
    BoundDevice* dev = (BoundDevice*)d;
    if (cs == NULL || dev->maskDefinition > 0) return;
    if (fz_colorspace_is_subtractive(ctx, cs)) {
        ++dev->subtractive;
    } else if (fz_colorspace_is_rgb(ctx, cs) || fz_colorspace_is_lab(ctx, cs)) {
        ++dev->additive;
    }
}

/* The painting callbacks share one pattern: NoteSpace records the colour, then the mark's box goes
   to AddMark or AddText. The clip callbacks hand their box to PushClip instead. */
static void BoundFillPath(fz_context* ctx, fz_device* d, const fz_path* path, int even_odd, fz_matrix ctm,
                          fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
    (void)even_odd, (void)color, (void)params;
    NoteSpace(ctx, d, cs);
    /* Without a stroke state the box is that of the filled outline; the fill rule cannot take it
       beyond that. */
    AddMark((BoundDevice*)d, fz_bound_path(ctx, path, NULL, ctm), alpha);
}

static void BoundStrokePath(fz_context* ctx, fz_device* d, const fz_path* path, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                            fz_color_params params) {
    (void)color, (void)params;
    NoteSpace(ctx, d, cs);
    /* The stroke state makes the box include the line's width and joins. */
    AddMark((BoundDevice*)d, fz_bound_path(ctx, path, stroke, ctm), alpha);
}

static void BoundClipPath(fz_context* ctx, fz_device* d, const fz_path* path, int even_odd, fz_matrix ctm,
                          fz_rect scissor) {
    (void)even_odd, (void)scissor;
    /* The clip's box stands in for its outline, so the extent may come out too large but not too
       small. A path clip has no alpha, hence the 0. */
    PushClip((BoundDevice*)d, fz_bound_path(ctx, path, NULL, ctm), 0);
}

static void BoundClipStrokePath(fz_context* ctx, fz_device* d, const fz_path* path, const fz_stroke_state* stroke,
                                fz_matrix ctm, fz_rect scissor) {
    (void)scissor;
    PushClip((BoundDevice*)d, fz_bound_path(ctx, path, stroke, ctm), 0);
}

/* The 0 returned for a Type 3 font is a flag rather than an opacity: it makes Transparent accept
   the text. One such span is enough to flag the whole text. */
static float TextAlpha(fz_context* ctx, const fz_text* text, float alpha) {
    const fz_text_span* span;
    for (span = text->head; span != NULL; span = span->next) {
        if (fz_font_t3_procs(ctx, span->font) != NULL) return 0.0f;
    }
    return alpha;
}

/* Text is marked glyph by glyph: a line of text under alpha covers little of
 * its box when it runs at a slant. stroke: the stroke's state (or NULL). */
static void AddText(fz_context* ctx, BoundDevice* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, float alpha) {
    const fz_text_span* span;
    const fz_rect whole = fz_bound_text(ctx, text, stroke, ctm);
    float grow = 0;
    alpha = TextAlpha(ctx, text, alpha);
    /* One box will do when AddMark is going to ignore the text or give up on its extent, or when
       there is no grid to fill. */
    if (dev->maskDefinition > 0 || !Transparent(dev, alpha) || dev->tiles > 0 || dev->cells == NULL) {
        AddMark(dev, whole, alpha);
        return;
    }
    /* A stroke reaches half its width beyond the outline, and the full width is taken as margin: a
       line of 2 under a scale of 3 grows the box by 6 where the edge reaches 3. */
    if (stroke != NULL) grow = stroke->linewidth * fz_matrix_expansion(ctm);
    /* found takes the box of the whole text; the finer glyph boxes serve the cells. */
    dev->found = fz_union_rect(dev->found, fz_intersect_rect(whole, Top(dev)->clip));
    for (span = text->head; span != NULL; span = span->next) {
        int i;
        for (i = 0; i < span->len; ++i) {
            fz_matrix trm = span->trm;
            fz_rect glyph;
            /* The span's matrix holds the size and slant its glyphs share, while the position is
               stored with each item. */
            trm.e = span->items[i].x;
            trm.f = span->items[i].y;
            /* Such items carry text without a glyph, as when one glyph stands for several
               characters. */
            if (span->items[i].gid < 0) continue;
            glyph = fz_bound_glyph(ctx, span->font, span->items[i].gid, fz_concat(trm, ctm));
            glyph = fz_expand_rect(glyph, grow);
            glyph = fz_intersect_rect(glyph, Top(dev)->clip);
            /* MarkCells has no test for empty boxes and would grow one by the edge, so glyphs that
               were clipped away stop here. */
            if (!fz_is_empty_rect(glyph)) MarkCells(dev, glyph);
        }
    }
}

static void BoundFillText(fz_context* ctx, fz_device* d, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                          const float* color, float alpha, fz_color_params params) {
    (void)color, (void)params;
    NoteSpace(ctx, d, cs);
    AddText(ctx, (BoundDevice*)d, text, NULL, ctm, alpha);
}

static void BoundStrokeText(fz_context* ctx, fz_device* d, const fz_text* text, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                            fz_color_params params) {
    (void)color, (void)params;
    NoteSpace(ctx, d, cs);
    AddText(ctx, (BoundDevice*)d, text, stroke, ctm, alpha);
}

static void BoundClipText(fz_context* ctx, fz_device* d, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    (void)scissor;
    /* The clip is the box of the whole text, not the glyph shapes. */
    PushClip((BoundDevice*)d, fz_bound_text(ctx, text, NULL, ctm), 0);
}

static void BoundClipStrokeText(fz_context* ctx, fz_device* d, const fz_text* text, const fz_stroke_state* stroke,
                                fz_matrix ctm, fz_rect scissor) {
    (void)scissor;
    PushClip((BoundDevice*)d, fz_bound_text(ctx, text, stroke, ctm), 0);
}

static void BoundFillShade(fz_context* ctx, fz_device* d, fz_shade* shade, fz_matrix ctm, float alpha,
                           fz_color_params params) {
    (void)params;
    NoteSpace(ctx, d, shade->colorspace);
    /* A shading without a box of its own has an infinite extent here, which AddMark cuts down to
       the clip. */
    AddMark((BoundDevice*)d, fz_bound_shade(ctx, shade, ctm), alpha);
}

static void BoundFillImage(fz_context* ctx, fz_device* d, fz_image* image, fz_matrix ctm, float alpha,
                           fz_color_params params) {
    (void)params;
    NoteSpace(ctx, d, image->colorspace);
    /* An image fills the unit square in its own space. A matrix that scales by 200 and 100 and
       moves by 50 and 50 puts it at x 50 to 250, y 50 to 150. */
    AddMark((BoundDevice*)d, fz_transform_rect(fz_unit_rect, ctm), alpha);
}

static void BoundFillImageMask(fz_context* ctx, fz_device* d, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                               const float* color, float alpha, fz_color_params params) {
    (void)image, (void)color, (void)params;
    /* An image mask has no colours of its own; it is painted in the current colour, so the space
       comes from cs. */
    NoteSpace(ctx, d, cs);
    AddMark((BoundDevice*)d, fz_transform_rect(fz_unit_rect, ctm), alpha);
}

static void BoundClipImageMask(fz_context* ctx, fz_device* d, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    (void)ctx, (void)scissor;
    /* An image's soft mask arrives as a clip of more than one bit: what it
     * clips is painted with its alpha. */
    PushClip((BoundDevice*)d, fz_transform_rect(fz_unit_rect, ctm), image != NULL && image->bpc > 1);
}

static void BoundPopClip(fz_context* ctx, fz_device* d) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx;
    /* Closes levels from clips and masks alike. The test keeps the base level in place should a
       pop come without its push. */
    if (dev->depth > 0) --dev->depth;
}

static void BoundBeginMask(fz_context* ctx, fz_device* d, fz_rect area, int luminosity, fz_colorspace* cs,
                           const float* bc, fz_color_params params) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx, (void)luminosity, (void)cs, (void)bc, (void)params;
    /* What the mask masks is transparent until its pop_clip. Its area is
     * not a bound: painted without the mask, the marks reach beyond it. */
    (void)area;
    /* Pushed already at the start because MuPDF ends a mask with pop_clip, after end_mask. Clips
       inside the mask's definition open and close above this level. */
    PushClip(dev, fz_infinite_rect, 1);
    ++dev->maskDefinition;
}

static void BoundEndMask(fz_context* ctx, fz_device* d) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx;
    /* Ends the mask's definition but not its effect: the level pushed by BoundBeginMask stays
       until the pop_clip. Counting lets a mask hold another mask. */
    if (dev->maskDefinition > 0) --dev->maskDefinition;
}

static void BoundBeginGroup(fz_context* ctx, fz_device* d, fz_rect area, fz_colorspace* cs, int isolated,
                            int knockout, int blendmode, float alpha) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx, (void)area, (void)cs, (void)isolated;
    if (dev->groupDepth < BOUND_MAX_DEPTH) {
        /* Blend mode 0 is Normal. A group in Normal mode at full alpha without knockout leaves its
           marks as they are, so it does not count as transparent. */
        dev->groupTransparent[dev->groupDepth] = (unsigned char)(knockout || blendmode != 0 || alpha < 1.0f);
    } else {
        dev->everything = 1;
    }
    /* Counted even when it was not stored, so that each end_group still finds its partner. */
    ++dev->groupDepth;
}

static void BoundEndGroup(fz_context* ctx, fz_device* d) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx;
    if (dev->groupDepth > 0) --dev->groupDepth;
}

static int BoundBeginTile(fz_context* ctx, fz_device* d, fz_rect area, fz_rect view, float xstep, float ystep,
                          fz_matrix ctm, int id) {
    (void)ctx, (void)area, (void)view, (void)xstep, (void)ystep, (void)ctm, (void)id;
    ++((BoundDevice*)d)->tiles;
    /* 0 says that no finished tile is cached, so MuPDF goes on to run the tile's content and its
       marks are seen. */
    return 0;
}

static void BoundEndTile(fz_context* ctx, fz_device* d) {
    BoundDevice* dev = (BoundDevice*)d;
    (void)ctx;
    if (dev->tiles > 0) --dev->tiles;
}

static fz_device* NewBoundDevice(fz_context* ctx) {
    /* The memory comes zeroed, so counters, depths and cells start at 0 or NULL. Callbacks not set
       below stay NULL, and MuPDF skips them. */
    BoundDevice* dev = fz_new_derived_device(ctx, BoundDevice);
    dev->super.fill_path = BoundFillPath;
    dev->super.stroke_path = BoundStrokePath;
    dev->super.clip_path = BoundClipPath;
    dev->super.clip_stroke_path = BoundClipStrokePath;
    dev->super.fill_text = BoundFillText;
    dev->super.stroke_text = BoundStrokeText;
    dev->super.clip_text = BoundClipText;
    dev->super.clip_stroke_text = BoundClipStrokeText;
    dev->super.fill_shade = BoundFillShade;
    dev->super.fill_image = BoundFillImage;
    dev->super.fill_image_mask = BoundFillImageMask;
    dev->super.clip_image_mask = BoundClipImageMask;
    dev->super.pop_clip = BoundPopClip;
    dev->super.begin_mask = BoundBeginMask;
    dev->super.end_mask = BoundEndMask;
    dev->super.begin_group = BoundBeginGroup;
    dev->super.end_group = BoundEndGroup;
    dev->super.begin_tile = BoundBeginTile;
    dev->super.end_tile = BoundEndTile;
    dev->found = fz_empty_rect;
    dev->levels[0].clip = fz_infinite_rect;
    dev->levels[0].transparent = 0;
    return &dev->super;
}

/* Runs the page once through the bounding device and reports where its transparent marks lie: as a
   box in bound, as touched grid cells in cells, and with a colour hint in hints. cells and hints
   may be NULL, and region is needed only with cells. */
VELPRA_FLATTEN_EXPORT int32_t VelpraFlattenBound(VelpraFlattenDocument* document, uint32_t number,
                                                 uint32_t generation, const double region[4], uint32_t cols,
                                                 uint32_t rows, uint8_t* cells, double bound[4],
                                                 uint32_t options, uint32_t* hints) {
    fz_context* ctx;
    pdf_document* doc;
    pdf_page* volatile page = NULL;
    fz_device* volatile device = NULL;
    volatile int32_t outcome = VELPRA_FLATTEN_E_RENDER;

    if (document == NULL || bound == NULL) return VELPRA_FLATTEN_E_ARGUMENT;
    if (hints != NULL) *hints = 0;
    /* The grid may have up to 32768 by 32768 cells, 2^30 bytes, so its size does not overflow. The
       negated > tests reject NaN along with reversed regions. */
    if (cells != NULL && (region == NULL || cols == 0 || rows == 0 || cols > 1u << 15 || rows > 1u << 15 ||
                          !(region[2] > region[0] && region[3] > region[1]) || !isfinite(region[2] - region[0]) ||
                          !isfinite(region[3] - region[1]))) {
        return VELPRA_FLATTEN_E_ARGUMENT;
    }
    if (cells != NULL) memset(cells, 0, (size_t)cols * rows);
    ctx = document->ctx;
    doc = document->doc;
    fz_try(ctx) {
        fz_rect box;
        fz_matrix pageCtm;
        page = LoadPage(ctx, doc, number, generation);
        if (page == NULL) {
            outcome = VELPRA_FLATTEN_E_PAGE;
        } else {
            BoundDevice* dev;
            pdf_page_transform(ctx, page, &box, &pageCtm);
            device = NewBoundDevice(ctx);
            dev = (BoundDevice*)device;
            if (cells != NULL) {
                dev->cells = cells;
                dev->cols = cols;
                dev->rows = rows;
                dev->region = fz_make_rect((float)region[0], (float)region[1], (float)region[2], (float)region[3]);
            }
            /* The page is run in its default user space. */
            pdf_run_page_contents(ctx, page, device, fz_invert_matrix(pageCtm), NULL);
            /* The same option as in VelpraFlattenRender, so that the extent can cover what a
               render with it paints. */
            if (options & VELPRA_FLATTEN_WITH_ANNOTATIONS) {
                RunAnnotations(ctx, page, device, fz_invert_matrix(pageCtm));
            }
            fz_close_device(ctx, device);
            /* A page with CMYK and gray marks gets the hint; a single RGB mark takes it away. */
            if (hints != NULL && dev->subtractive > 0 && dev->additive == 0) *hints |= VELPRA_FLATTEN_HINT_CMYK;
            /* The extent is unknown, so the bound becomes infinite and the grid is filled,
               whatever was collected before. */
            if (dev->everything) {
                bound[0] = bound[1] = -HUGE_VAL;
                bound[2] = bound[3] = HUGE_VAL;
                if (cells != NULL) memset(cells, 1, (size_t)cols * rows);
            } else if (fz_is_empty_rect(dev->found)) {
                /* A box without area tells the caller that no transparent marks were found. */
                bound[0] = bound[1] = bound[2] = bound[3] = 0;
            } else {
                bound[0] = dev->found.x0;
                bound[1] = dev->found.y0;
                bound[2] = dev->found.x1;
                bound[3] = dev->found.y1;
            }
            outcome = VELPRA_FLATTEN_OK;
        }
    }
    fz_always(ctx) {
        /* dev points into this device, so its results had to be copied out before this. */
        fz_drop_device(ctx, device);
        fz_drop_page(ctx, (fz_page*)page);
    }
    fz_catch(ctx) {
        /* bound has not been written in this case, and cells may be partly marked. */
        outcome = VELPRA_FLATTEN_E_RENDER;
    }
    return outcome;
}

VELPRA_FLATTEN_EXPORT void VelpraFlattenClose(VelpraFlattenDocument* document) {
    if (document == NULL) return;
    /* The order matters: the document is freed through its context, and both return their blocks
       to the budget, which therefore goes after them. */
    pdf_drop_document(document->ctx, document->doc);
    fz_drop_context(document->ctx);
    free(document->budget);
    free(document);
}
