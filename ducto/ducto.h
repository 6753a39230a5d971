/*
 * ducto: the codec module, loaded by the converter at run time.
 *
 * Filter decoders for ASCIIHex, ASCII85, LZW, Flate, RunLength, CCITTFax,
 * DCT, JBIG2 and JPX (JPEG 2000) data, and ASCIIHex, ASCII85, LZW and Flate
 * encoders for PostScript output. A module built without the JBIG2 or JPX libraries
 * refuses those decoder types at CreateDecoder.
 * The module exports exactly the eight functions declared below; every
 * handle and pointer has the platform's width.
 *
 * Codec type = 2 * algorithm, plus 1 for a decoder.
 */
#ifndef DUCTO_DUCTO_H
#define DUCTO_DUCTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define DUCTO_EXPORT __declspec(dllexport)
#else
#define DUCTO_EXPORT __attribute__((visibility("default")))
#endif

enum DuctoAlgorithm {
    DUCTO_DCT = 0,
    DUCTO_CCITTFAX = 1,
    DUCTO_FLATE = 2,
    DUCTO_LZW = 3,
    DUCTO_RUNLENGTH = 4,
    DUCTO_ASCII85 = 5,
    DUCTO_ASCIIHEX = 6,
    DUCTO_JBIG2 = 7,
    DUCTO_JPX = 8
};

#define DUCTO_ENCODER_TYPE(algorithm) ((uint8_t)(2 * (algorithm)))
#define DUCTO_DECODER_TYPE(algorithm) ((uint8_t)(2 * (algorithm) + 1))

/*
 * Read callback: asks for `count` bytes. Returns 1 when all of them were
 * delivered, else 0 with *delivered telling how many (possibly none) were.
 *
 * A decoder reads only what it must consume: it never asks for bytes past
 * the end marker of its data (">" , "~>", the LZW EOD code, the RunLength
 * EOD byte, the end of the zlib stream, the CCITT end of block or last row,
 * the JPEG EOI marker), so the caller can tell where the encoded data ended
 * from what was taken.
 *
 * A short read means "no more input during this DecodeData call": the
 * decoder does not ask again before the next call. When the first read of a
 * call delivers nothing, the input has ended for good; the decoder then
 * flushes what it holds back and finishes.
 */
typedef int32_t (*DuctoRead)(void* context, uint8_t* buffer, uint32_t count, uint32_t* delivered);

/*
 * Write callback: returns 1 when all `count` bytes were written, 0 on
 * failure. The encoders never call it with a count of 0.
 */
typedef int32_t (*DuctoWrite)(void* context, const uint8_t* bytes, uint32_t count, uint32_t* written);

/* Parameter block of the CCITTFax decoder: eight 32-bit words. A null block
 * means all defaults. */
typedef struct DuctoCcittParameters {
    int32_t reserved;         /* 0 */
    int32_t k;                /* < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 mixed 1-D/2-D; default 0 */
    int32_t endOfLine;        /* lines are prefixed by EOL codes; default 0 */
    int32_t encodedByteAlign; /* each line (or its EOL) is padded to a byte boundary; default 0 */
    int32_t columns;          /* pixels per row; default 1728 */
    int32_t rows;             /* rows to decode, 0 = until end of block or data; default 0 */
    int32_t endOfBlock;       /* data ends with EOFB (Group 4) or RTC (Group 3); default 1 */
    int32_t blackIs1;         /* 1 bits are black in the output; default 0 */
} DuctoCcittParameters;

/* Parameter block of the DCT decoder: twelve 32-bit words (48 bytes). Only
 * word 10 is read; the others are ignored. A null block means defaults. */
typedef struct DuctoDctParameters {
    int32_t unused[10];
    /* 0: the file decides (Adobe marker, else YCbCr for three components and
     *    no transform for one or four);
     * 1: ColorTransform 0, samples are not colour-converted;
     * 2: ColorTransform 1, YCbCr to RGB or YCCK to CMYK. */
    int32_t colorTransform;
    int32_t unused2;
} DuctoDctParameters;

#define DUCTO_DCT_TRANSFORM_FROM_FILE 0
#define DUCTO_DCT_TRANSFORM_NONE 1
#define DUCTO_DCT_TRANSFORM_YCC 2

/* Parameter block of the JBIG2 decoder: a header of two 32-bit words, then
 * globalsLength bytes of the JBIG2Globals segments. A null block means no
 * globals. The output is the page's bitmap in rows of whole bytes, 1 bits
 * white and 0 bits black, as PDF image samples have them. */
typedef struct DuctoJbig2Parameters {
    int32_t reserved;      /* 0 */
    int32_t globalsLength; /* bytes of globals following the header, at most 64 MiB */
    /* uint8_t globals[globalsLength]; */
} DuctoJbig2Parameters;

/* Parameter block of the JPX decoder: four 32-bit words. A null block means
 * all zero. */
typedef struct DuctoJpxParameters {
    /* Colour components the image has (those of the PDF's ColorSpace), 0:
     * as the codestream says. A codestream with more components than that
     * and no opacity channel of its own has its next one taken as opacity. */
    int32_t colorComponents;
    /* DUCTO_JPX_COLOR: the colour components, interleaved, row by row;
     * DUCTO_JPX_OPACITY: only the opacity channel (SMaskInData);
     * DUCTO_JPX_INFO: the 16-byte DuctoJpxInfo record of the image. */
    int32_t deliver;
    /* Most bytes of decoded samples the image may take; larger images are
     * decoded at a reduced resolution level. 0: the module's own bound. */
    int32_t sampleBudget;
    /* Bits of each delivered sample: 8, or 0 for 8 or 16 by the codestream's
     * precision (16-bit samples are big-endian). */
    int32_t bits;
} DuctoJpxParameters;

#define DUCTO_JPX_COLOR 0
#define DUCTO_JPX_OPACITY 1
#define DUCTO_JPX_INFO 2

/* The JPX info record: the size of the delivered image (after any reduction
 * of resolution), big-endian, then one byte each. */
#define DUCTO_JPX_INFO_SIZE 16
/* bytes 0-3 width, 4-7 height, 8 colour components, 9 bits per sample,
 * 10 colour space of the codestream (below), 11 1 when there is an opacity
 * channel, 12 resolution levels dropped, 13-15 zero. */
#define DUCTO_JPX_SPACE_UNKNOWN 0
#define DUCTO_JPX_SPACE_GRAY 1
#define DUCTO_JPX_SPACE_RGB 2
#define DUCTO_JPX_SPACE_CMYK 3

/*
 * Creates a decoder; returns 0 when the type is not a decoder type, a
 * parameter is out of range (for example CCITT Columns < 1 or huge) or memory
 * runs out.
 */
DUCTO_EXPORT void* CreateDecoder(uint8_t codecType, const void* parameters, void* context, DuctoRead read);

/*
 * Decodes into output; *size holds the capacity on entry and the number of
 * bytes produced on return.
 *
 * Status:
 *   -1  error: the data is corrupt or memory ran out. The bytes produced in
 *       this call (*size is then 0) are not to be used. Decoded bytes that
 *       preceded the fault were delivered by earlier calls with status 1.
 *       Every further call returns -1 again.
 *    0  the data is finished and this call delivered its last bytes (possibly
 *       none). Further calls return 0 with no bytes.
 *    1  call again: the output buffer is full, more input may come, or the
 *       decoder is waiting for the input of the next call. A call returns 1
 *       with no bytes only when it consumed input or had no output space.
 *
 * Truncated data is not an error: what could be decoded is delivered and the
 * decoder finishes with 0. For any split of the input over the calls and any
 * output size the bytes delivered are the same.
 */
DUCTO_EXPORT int32_t DecodeData(void* handle, uint8_t* output, uint32_t* size);

DUCTO_EXPORT void DestroyDecoder(void* handle);

/*
 * Creates an encoder (ASCIIHex, ASCII85, LZW or Flate; the parameter block is
 * ignored); 0 for any other type.
 *
 * The encoders write no opening marker ("<" or "<~"): the caller writes it.
 * Output is pushed through the write callback during EncodeData, holding back
 * only what the format forces (ASCII85: the last incomplete group of four
 * bytes; LZW: the pending string and fewer than eight bits; Flate: what zlib
 * keeps for its window until it has a block to write). Text output is
 * broken into lines of at most 64 (ASCIIHex) or 75 (ASCII85) characters.
 */
DUCTO_EXPORT void* CreateEncoder(uint8_t codecType, const void* parameters, void* context, DuctoWrite write);

/* 0 on success, -1 when the write callback failed (now or before). */
DUCTO_EXPORT int32_t EncodeData(void* handle, const uint8_t* bytes, uint32_t length);

/*
 * Writes what was held back and the end marker (">" for ASCIIHex, "~>" for
 * ASCII85, the EOD code for LZW, padded to a whole byte, the end of the zlib
 * stream for Flate). Data given after it starts a new run (LZW: with a fresh
 * clear-table code; Flate: a new zlib stream). 0 or -1.
 */
DUCTO_EXPORT int32_t Encode_EOD(void* handle);

DUCTO_EXPORT void DestroyEncoder(void* handle);

/* Present for the loader; the encoders hold nothing that it would push. */
DUCTO_EXPORT void Flush(void);

#ifdef __cplusplus
}
#endif

#endif /* DUCTO_DUCTO_H */
