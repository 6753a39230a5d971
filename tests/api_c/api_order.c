/*
 * Compiled as C99 with -pedantic: the public header is plain C, and every
 * function behaves as documented when called out of order.
 * Usage: api_c_order CODEC_DIR/
 */
#include <stdio.h>
#include <string.h>

#include "velpra.h"

static int failures = 0;

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

static int32_t count_bytes_written = 0;

static int32_t count_bytes(const uint8_t* bytes, uint32_t length) {
    (void)bytes;
    count_bytes_written += (int32_t)length;
    return 0;
}

/* Without a session every per-file call is refused or harmless. */
static void check_without_session(void) {
    const char* message = "untouched";
    uint32_t offset = 12345;
    const uint8_t sentinel[] = {1};
    const uint8_t* excerpt = sentinel;
    uint32_t length = 678;
    PasswordRecord password;

    memset(&password, 0, sizeof password);
    CHECK(VELPRA_OneFileBegin("missing.pdf", count_bytes, NULL) == -1);
    CHECK(VELPRA_OneFileBegin("missing.pdf", count_bytes, &password) == -1);
    CHECK(VELPRA_GetTotalPages() == 0);
    CHECK(VELPRA_OutputGlobalResources() == 0);
    CHECK(VELPRA_OutputOnePage(1) == 0);
    VELPRA_OneFileEnd();
    VELJOB_End();
    CHECK(VELJOB_GetErrInfo(&message, &offset, &excerpt, &length) == 0);
    CHECK(strcmp(message, "untouched") == 0);
    CHECK(offset == 12345);
    CHECK(excerpt == sentinel);
    CHECK(length == 678);
    CHECK(count_bytes_written == 0);
}

int main(int argc, char** argv) {
    const char* message = NULL;
    uint32_t offset = 1;
    const uint8_t* excerpt = NULL;
    uint32_t length = 1;

    if (argc != 2) {
        fputs("usage: api_c_order CODEC_DIR/\n", stderr);
        return 2;
    }
    check_without_session();

    /* A session without a file: nothing is written, nothing recorded. */
    CHECK(VELJOB_Begin(argv[1]) == 0);
    CHECK(VELPRA_GetTotalPages() == 0);
    CHECK(VELPRA_OutputGlobalResources() == 0);
    CHECK(VELPRA_OutputOnePage(1) == 0);
    VELPRA_OneFileEnd();
    CHECK(VELJOB_GetErrInfo(&message, &offset, &excerpt, &length) == 0);
    CHECK(message != NULL && message[0] == '\0');
    CHECK(offset == 0 && length == 0);
    CHECK(count_bytes_written == 0);
    VELJOB_End();

    /* After the session ended, the same holds as before it began. */
    check_without_session();

    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("api_c_order: all checks passed");
    return 0;
}
