/* A small C program: create a header, allocate pixel data, read the status, release. */
#include <stdio.h>

#include "kro.h"

int main(void) {
    ImageHeader* image = kroCreateImageHeader(3, 0, KRO_DEPTH_8U, "RGB", "RGB", KRO_DATA_ORDER_PIXEL,
                                              KRO_ORIGIN_TL, KRO_ALIGN_4BYTES, 5, 2, NULL, NULL,
                                              NULL, NULL);
    void* block = kroMalloc(100);
    if (!image || !block) {
        fprintf(stderr, "allocation failed\n");
        return 1;
    }
    printf("header %d bytes, widthStep %d, imageSize %d, block aligned: %s\n", image->headerSize,
           image->widthStep, image->imageSize, ((unsigned long)block % 32) == 0 ? "yes" : "no");
    printf("status after creation: %d\n", kroGetErrStatus());
    kroFree(block);
    kroDeallocate(image, KRO_FREE_ALL);
    return 0;
}
