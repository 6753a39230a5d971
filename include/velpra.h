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

/* Receives each piece of PostScript. Return 0 on success; any other value
   stops the operation in progress and is returned to the host unchanged. */
typedef int32_t (*OutputCallback)(const uint8_t* bytes, uint32_t length);

/* A password of up to 40 bytes; count 0 is the same as no password. */
typedef struct PasswordRecord {
    uint8_t bytes[40];
    uint32_t count;
} PasswordRecord;

/* Begins the session. moduleDirectory is prefixed unchanged to the codec
   module's file name ("libducto.so" here), so it must end with a path
   separator. Returns 0, -1 (no memory), -4089 (module not loadable) or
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
   callback. password may be NULL. */
VELPRA_API int32_t VELPRA_OneFileBegin(const char* pdfPath, OutputCallback callback,
                                       const PasswordRecord* password);

/* Number of pages of the open file; 0 without one. */
VELPRA_API uint32_t VELPRA_GetTotalPages(void);

/* Writes the document-level resources and ends the document set-up. */
VELPRA_API int32_t VELPRA_OutputGlobalResources(void);

/* Writes page pageNumber (1-based). A number outside the document writes
   nothing and returns 0. */
VELPRA_API int32_t VELPRA_OutputOnePage(uint32_t pageNumber);

/* Writes the document trailer and closes the file. */
VELPRA_API void VELPRA_OneFileEnd(void);

#ifdef __cplusplus
}
#endif

#endif /* VELPRA_H */
