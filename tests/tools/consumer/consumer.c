/* Links against the installed library and calls it without a session. */
#include <stdio.h>
#include <velpra.h>

int main(void) {
    const char* message = "untouched";
    uint32_t offset = 7;
    const uint8_t* excerpt = NULL;
    uint32_t length = 7;
    if (VELJOB_GetErrInfo(&message, &offset, &excerpt, &length) != 0 || VELPRA_GetTotalPages() != 0) {
        fputs("unexpected result without a session\n", stderr);
        return 1;
    }
    puts("consumer ok");
    return 0;
}
