/*
 * velpra.h - public C interface of the VELPRA PDF to PostScript converter.
 *
 * The host drives one session at a time and one PDF file at a time:
 *
 *   VELJOB_Begin(dir)                 load the codec module from dir
 *   VELPRA_OneFileBegin(path, cb, pw) open a PDF, write DSC header and prolog
 *   VELPRA_GetTotalPages()            number of pages (any number of times)
 *   VELPRA_OutputGlobalResources()    document-level resources, %%EndSetup
 *   VELPRA_OutputOnePage(n)           page n (1-based), any order, repeats allowed
 *   VELPRA_OneFileEnd()               %%Trailer, %%EOF, close the file
 *   VELJOB_End()                      end the session
 *
 * Results are 0 on success or a negative error code; a non-zero value returned
 * by the host's callback is passed back unchanged. The first error of a
 * session is recorded and can be read with VELJOB_GetErrInfo at any time.
 * All PostScript leaves through the OutputCallback; the library writes no
 * files. Not thread-safe: call from one thread at a time.
 *
 * Not re-entrant: a call made from inside the OutputCallback, while another
 * call is running, changes nothing and returns -1 (VELJOB_End and
 * VELPRA_OneFileEnd simply return). VELJOB_GetErrInfo and
 * VELPRA_GetTotalPages only read and may be called from there.
 */
#ifndef VELPRA_H
#define VELPRA_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VELPRA_BUILDING_LIBRARY)
#    define VELPRA_API __declspec(dllexport)
#  else
#    define VELPRA_API __declspec(dllimport)
#  endif
#else
#  define VELPRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the functions below. Every failure is recorded with its
   message (VELJOB_GetErrInfo) except VELPRA_E_GENERIC, which means there is
   no session or no memory for one, and a value returned by the host's
   callback, which is passed back unchanged. */
typedef enum VELPRA_Status {
    VELPRA_OK = 0,
    VELPRA_E_GENERIC = -1,
    VELPRA_E_INVALID_TYPE = -4095,          /* "Invalid data type." */
    VELPRA_E_DATA_NOT_ENOUGH = -4094,       /* "Data is not enough." */
    VELPRA_E_OPERAND_NOT_ENOUGH = -4093,    /* "Operator is not enough." */
    VELPRA_E_DECODE = -4092,                /* "Decode error." */
    VELPRA_E_UNKNOWN_SECURITY_HANDLER = -4091, /* "Unknown security handler." */
    VELPRA_E_INVALID_FILE_ACCESS = -4090,   /* "Invalid file access." */
    VELPRA_E_LOAD_CODEC_MODULE = -4089,     /* "Fail load DLL." */
    VELPRA_E_MEMORY = -4088,                /* "Memory is not enough." */
    VELPRA_E_APPLICATION = -4087,           /* "Application error." */
    VELPRA_E_OPEN_FILE = -4086,             /* "Open file error." */
    VELPRA_E_OUTPUT = -4085,                /* "Can not output ps." */
    VELPRA_E_FONT = -4084,                  /* "Illegal Font." */
    VELPRA_E_COLORSPACE = -4083,            /* "Illegal colorspace." */
    VELPRA_E_EXTGSTATE = -4082,             /* "Illegal ExtGState." */
    VELPRA_E_XOBJECT = -4081,               /* "Illegal XObject." */
    VELPRA_E_PATTERN = -4080,               /* "Illegal Pattern." */
    VELPRA_E_SHADING = -4079,               /* "Illegal Shading." */
    /* -4078 has two meanings: from VELJOB_Begin, the codec module lacks an
       entry point; elsewhere, a function cannot be used ("Illegal Function."). */
    VELPRA_E_FUNCTION = -4078,
    VELPRA_E_CODEC_ENTRY_POINT = -4078,
    VELPRA_E_ENCODING = -4077,              /* "Illegal Encoding." */
    VELPRA_E_HALFTONE = -4076,              /* "Illegal Halftone." */
    VELPRA_E_UNREGISTERED_RESOURCE = -4075, /* "Unregistered resources." */
    VELPRA_E_TYPE3_IMAGE = -4074,           /* "Unsupported Type3 Image." */
    VELPRA_E_UNDEFINED_COLORSPACE = -4073,  /* "Undefined colorspace." */
    VELPRA_E_REQUIRED_ENTRY = -4072,        /* "Lose required entry." */
    VELPRA_E_SCAN = -4071,                  /* "Scan token error." */
    VELPRA_E_CMAP = -4070,                  /* "Illegal cmap." */
    VELPRA_E_ILLEGAL_PDF = -4069,           /* "Illegal PDF file." */
    VELPRA_E_PASSWORD = -4068               /* "Invalid file access. Check your password, please." */
} VELPRA_Status;

/* Receives each piece of PostScript. Return 0 on success; any other value
   stops the operation in progress and is returned to the host unchanged. */
typedef int32_t (*OutputCallback)(const uint8_t* bytes, uint32_t length);

/* A password of up to 40 bytes; count 0 is the same as no password. */
typedef struct PasswordRecord {
    uint8_t bytes[40];
    uint32_t count;
} PasswordRecord;

/* Begins the session. moduleDirectory is prefixed unchanged to the codec
   module's file name ("libducto.so"; "Ducto.dll" on Windows), so it must end
   with a path separator. On Windows this text and the PDF path are in the
   system's ANSI code page; messages are UTF-8 everywhere. Returns 0, -1 (no memory), -4089 (module not loadable) or
   -4078 (entry point missing). */
VELPRA_API int32_t VELJOB_Begin(const char* moduleDirectory);

/* Ends the session, closing any open file without writing its trailer. */
VELPRA_API void VELJOB_End(void);

/* Reads back the first recorded error. Returns its code (0 when none).
   message, excerpt stay owned by the library until VELJOB_End; the excerpt
   is not NUL-terminated. Without a session returns 0 and writes nothing. */
VELPRA_API int32_t VELJOB_GetErrInfo(const char** message, uint32_t* fileOffset,
                                     const uint8_t** excerpt, uint32_t* excerptLength);

/* Opens a PDF file and writes the document header and prolog through
   callback. password may be NULL. When the header cannot be written whole
   (the callback refused bytes, for instance) the file is closed again:
   later calls find no open file and write nothing. */
VELPRA_API int32_t VELPRA_OneFileBegin(const char* pdfPath, OutputCallback callback,
                                       const PasswordRecord* password);

/* Number of pages of the open file; 0 without one. */
VELPRA_API uint32_t VELPRA_GetTotalPages(void);

/* Writes the document-level resources and ends the document set-up, once
   per file: later calls write nothing and return 0. A resource that fails
   is reported, and the set-up is ended all the same unless the callback
   refused bytes. */
VELPRA_API int32_t VELPRA_OutputGlobalResources(void);

/* Writes page pageNumber (1-based). A number outside the document writes
   nothing and returns 0. A page asked for before
   VELPRA_OutputGlobalResources ends the document set-up first (the
   document-level resources and %%EndSetup), as that call would.
   A page that fails once it has begun is closed without being shown (its
   dictionaries and save are ended and what it painted is erased), so the
   pages after it and the trailer stay intact; when the failure is the
   callback's own refusal, nothing more is written. A page (and likewise the
   document set-up) that writes more than 64 times the size of the file
   plus 64 MiB stops with VELPRA_E_OUTPUT. */
VELPRA_API int32_t VELPRA_OutputOnePage(uint32_t pageNumber);

/* Writes the document trailer and closes the file. */
VELPRA_API void VELPRA_OneFileEnd(void);

#ifdef __cplusplus
}
#endif

#endif /* VELPRA_H */
