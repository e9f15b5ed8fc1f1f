/* Failures in a C program on kro, in the two styles the library supports.
 *
 * Default: every thread starts in KRO_ERRMODE_EXIT, where a failed check writes one line such as
 * "kro: kroZoom: Bad argument: xDst < xSrc || yDst < ySrc" to standard error and ends the
 * process with exit code 1. A program in this style validates its arguments before each call.
 *
 * Embedding: a host that must not end (a server, a GUI, a language binding) sets a returning
 * mode, or installs a handler of its own, on each thread that calls kro. A failed call then
 * returns with its outputs untouched, and the status says what went wrong. */
#include <stdio.h>
#include <string.h>

#include "kro.h"

/* What the handler keeps of the last report. kro's settings are per thread; this program has
 * one thread, so one record will do (a threaded host keeps one per thread). */
static struct {
    int32_t status;
    char func[64];
    char context[160];
} lastReport;

static int32_t recordReport(int32_t status, const char* funcName, const char* context,
                            const char* file, int32_t line) {
    (void)file;
    (void)line;
    /* Backtrace reports only say that an inner call failed; keep the first report. */
    if (status == KRO_STATUS_BACKTRACE) return status;
    lastReport.status = status;
    snprintf(lastReport.func, sizeof lastReport.func, "%s", funcName ? funcName : "");
    snprintf(lastReport.context, sizeof lastReport.context, "%s", context ? context : "");
    return status; /* returning lets the operation return */
}

static ImageHeader* grayImage(int32_t width, int32_t height) {
    ImageHeader* image = kroCreateImageHeader(1, 0, KRO_DEPTH_8U, "GRAY", "GRAY",
                                              KRO_DATA_ORDER_PIXEL, KRO_ORIGIN_TL,
                                              KRO_ALIGN_4BYTES, width, height, NULL, NULL, NULL,
                                              NULL);
    if (!image) return NULL;
    image->imageData = kroMalloc(image->imageSize);
    if (!image->imageData) {
        kroDeallocate(image, KRO_FREE_HEADER);
        return NULL;
    }
    memset(image->imageData, 0, (size_t)image->imageSize);
    return image;
}

static void releaseImage(ImageHeader* image) {
    kroFree(image->imageData);
    kroDeallocate(image, KRO_FREE_HEADER);
}

/* The default style: kroZoom only enlarges, so check the factors first. */
static int zoomChecked(ImageHeader* src, ImageHeader* dst, int32_t xDst, int32_t xSrc,
                       int32_t yDst, int32_t ySrc) {
    if (xDst < xSrc || yDst < ySrc || xSrc < 1 || ySrc < 1) {
        printf("default style: %d/%d x %d/%d does not enlarge, not called\n", xDst, xSrc, yDst,
               ySrc);
        return 0;
    }
    kroZoom(src, dst, xDst, xSrc, yDst, ySrc, KRO_INTER_LINEAR);
    return 1; /* a failure would not come back here */
}

int main(void) {
    ImageHeader* src = grayImage(4, 4);
    ImageHeader* dst = grayImage(8, 8);
    ErrorHandler previous;
    if (!src || !dst) return 1;

    zoomChecked(src, dst, 1, 2, 1, 2);
    if (zoomChecked(src, dst, 2, 1, 2, 1))
        printf("default style: zoom by 2 done, status %d\n", kroGetErrStatus());

    /* Returning mode: the library's own handler returns the status. Nothing resets the status
     * on success, so set it to 0 before a call whose outcome you read. */
    kroSetErrMode(KRO_ERRMODE_RETURN);
    kroSetErrStatus(KRO_STATUS_OK);
    kroZoom(src, dst, 1, 2, 1, 2, KRO_INTER_LINEAR);
    printf("returning mode: status %d (%s)\n", kroGetErrStatus(),
           kroStatusMessage(kroGetErrStatus()));

    /* A handler of its own also receives the operation's name and the failed condition. */
    previous = kroRedirectError(recordReport);
    kroSetErrStatus(KRO_STATUS_OK);
    kroResize(src, dst, 2, 1, 2, 1, KRO_INTER_SUPER); /* super-sampling only reduces */
    if (kroGetErrStatus() < 0)
        printf("handler: %s failed: %s (%s)\n", lastReport.func,
               kroStatusMessage(lastReport.status), lastReport.context);
    kroSetErrStatus(KRO_STATUS_OK);
    kroResize(src, dst, 2, 1, 2, 1, KRO_INTER_NN);
    printf("handler: resize by 2 done, status %d\n", kroGetErrStatus());

    /* Back to the defaults of the thread. */
    kroRedirectError(previous);
    kroSetErrMode(KRO_ERRMODE_EXIT);

    releaseImage(src);
    releaseImage(dst);
    return 0;
}
