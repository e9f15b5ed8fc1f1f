/* Compiled as C99: the public header is usable from C. */
#include "kro.h"

int kro_c99_check(void) {
    ImageHeader header;
    ImageRoi roi = {0, 0, 0, 1, 1};
    header.roi = &roi;
    return kroGetErrStatus() + header.roi->width;
}
