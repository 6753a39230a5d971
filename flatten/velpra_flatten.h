/* velpra_flatten.h - entry points of the optional flattening module: renders
 * a region of a PDF page, with every mark the page's content paints there, to
 * samples at a chosen size. The converter loads the module at run time and
 * paints the samples where PostScript cannot paint the page's transparency.
 *
 * Every function is safe on hostile files: failures are results, never
 * crashes; a document is used from one thread at a time.
 */
#ifndef VELPRA_FLATTEN_H
#define VELPRA_FLATTEN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define VELPRA_FLATTEN_OK 0
#define VELPRA_FLATTEN_E_OPEN (-1)      /* the file could not be read */
#define VELPRA_FLATTEN_E_PASSWORD (-2)  /* the password does not open it */
#define VELPRA_FLATTEN_E_PAGE (-3)      /* no page is the object given */
#define VELPRA_FLATTEN_E_ARGUMENT (-4)  /* sizes, region or buffer unusable */
#define VELPRA_FLATTEN_E_RENDER (-5)    /* rendering failed */

typedef struct VelpraFlattenDocument VelpraFlattenDocument;

/* Opens the PDF file held in bytes[0..size), which must stay unchanged until
 * the document is closed. password: length bytes (none: length 0). *result
 * receives the outcome; NULL is returned on failure. */
typedef VelpraFlattenDocument* (*VelpraFlattenOpenFn)(const uint8_t* bytes, size_t size,
                                                     const uint8_t* password, size_t length,
                                                     int32_t* result);

/* Renders the page whose page object is number/generation over region
 * (x0, y0, x1, y1 in the page's default user space, without its rotation)
 * into width x height samples of components (1 gray, 3 RGB, 4 CMYK) bytes
 * each, rows from the top, the area first painted white (no ink for CMYK).
 * capacity is the size of samples and must hold width * height * components
 * bytes. content: when not NULL, contentLength bytes of decoded content run
 * with the page's resources in place of the page's own (a part of them, say).
 * options: VELPRA_FLATTEN_WITH_ bits; without VELPRA_FLATTEN_WITH_ANNOTATIONS
 * the page's annotations are not painted. */
typedef int32_t (*VelpraFlattenRenderFn)(VelpraFlattenDocument* document, uint32_t number,
                                         uint32_t generation, const double region[4], uint32_t width,
                                         uint32_t height, uint32_t components, uint8_t* samples,
                                         size_t capacity, const uint8_t* content, size_t contentLength,
                                         uint32_t options);
/* The printable annotation appearances (widgets too) are painted over the
 * content, as a printer shows them. */
#define VELPRA_FLATTEN_WITH_ANNOTATIONS 1u

/* The extent, in the page's default user space (x0, y0, x1, y1), of the
 * marks of the page's content that need transparency, into bound: all zero
 * when there are none, infinite when their extent cannot be followed. The
 * extent of a mark under a clip is bounded by the clip. When cells is not
 * NULL, it holds cols x rows bytes, a grid over region (rows from the top):
 * each cell that such a mark (a glyph, for text) may touch is set to 1, the
 * others to 0. options: as for rendering (with the annotations, their marks
 * count too). hints (when not NULL) receives VELPRA_FLATTEN_HINT_ bits. */
typedef int32_t (*VelpraFlattenBoundFn)(VelpraFlattenDocument* document, uint32_t number, uint32_t generation,
                                        const double region[4], uint32_t cols, uint32_t rows, uint8_t* cells,
                                        double bound[4], uint32_t options, uint32_t* hints);
/* The page paints in CMYK (or separations) and never in RGB or Lab: its
 * flattened areas are best rendered in CMYK. */
#define VELPRA_FLATTEN_HINT_CMYK 1u

typedef void (*VelpraFlattenCloseFn)(VelpraFlattenDocument* document);

#ifdef __cplusplus
}
#endif

#endif /* VELPRA_FLATTEN_H */
