/* A small C program on kro: zoom a 2 x 2 region of interest of an 8-bit gray image by 2 in
 * both directions with linear interpolation, and print the result. */
#include <stdio.h>

#include "kro.h"

int main(void) {
    /* A 5 x 4 source; its region of interest is the 2 x 2 block at column 1, row 1. */
    static const unsigned char pixels[4][5] = {
        {0, 0, 0, 0, 0}, {0, 10, 70, 0, 0}, {0, 40, 100, 0, 0}, {0, 0, 0, 0, 0}};
    ImageRoi roi = {0, 1, 1, 2, 2}; /* coi 0 (all channels), x 1, y 1, 2 x 2 */
    ImageHeader* src = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY",
                                            KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL,
                                            KRO_ALIGN_4BYTES, 5, 4, &roi, NULL, NULL, NULL);
    ImageHeader* dst = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY",
                                            KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL,
                                            KRO_ALIGN_4BYTES, 4, 4, NULL, NULL, NULL, NULL);
    unsigned char* srcData;
    unsigned char* dstData;
    int x, y;
    if (!src || !dst) return 1;
    srcData = kroMalloc(src->imageSize); /* rows are widthStep (8) bytes apart */
    dstData = kroMalloc(dst->imageSize);
    if (!srcData || !dstData) return 1;
    for (y = 0; y < 4; y++)
        for (x = 0; x < 5; x++) srcData[y * src->widthStep + x] = pixels[y][x];
    src->imageData = srcData;
    dst->imageData = dstData;

    kroZoom(src, dst, 2, 1, 2, 1, KRO_INTER_LINEAR);
    printf("status %d\n", kroGetErrStatus());
    for (y = 0; y < 4; y++) {
        for (x = 0; x < 4; x++) printf(" %3d", dstData[y * dst->widthStep + x]);
        printf("\n");
    }

    kroFree(srcData);
    kroFree(dstData);
    kroDeallocate(src, KRO_FREE_HEADER); /* the ROI lives on the stack: not released */
    kroDeallocate(dst, KRO_FREE_HEADER);
    return 0;
}
