// Status storage, error reports, the error controls a host sets per thread and the texts of
// the status codes.
#include <stdio.h>
#include <stdlib.h>

#include "frame/frame.h"

extern "C" KRO_API int32_t kroGetErrStatus(void) { return kroThreadContext()->status; }

extern "C" KRO_API void kroSetErrStatus(int32_t status) { kroThreadContext()->status = status; }

extern "C" KRO_API int32_t kroGetErrMode(void) { return kroThreadContext()->errorMode; }

extern "C" KRO_API int32_t kroSetErrMode(int32_t mode) {
    ThreadContext* ctx = kroThreadContext();
    const int32_t previous = ctx->errorMode;
    ctx->errorMode = mode;
    return previous;
}

extern "C" KRO_API ErrorHandler kroRedirectError(ErrorHandler handler) {
    ThreadContext* ctx = kroThreadContext();
    const ErrorHandler previous = ctx->handler;
    ctx->handler = handler ? handler : kroDefaultErrorHandler;
    return previous;
}

int32_t kroReportError(int32_t status, const char* funcName, const char* context, const char* file,
                       int32_t line) {
    ThreadContext* ctx = kroThreadContext();
    // Trace events are never stored, so the status of the first failure stays readable.
    if (status != KRO_STATUS_BACKTRACE && status != KRO_STATUS_AUTOTRACE) {
        ctx->status = status;
        if (status == KRO_STATUS_OK) return 0;
    }
    return ctx->handler(status, funcName, context, file, line);
}

int32_t kroDefaultErrorHandler(int32_t status, const char* funcName, const char* context,
                               const char*, int32_t) {
    if (kroGetErrMode() != KRO_ERRMODE_EXIT) return status;
    // One line, written by one call so that lines of threads failing at once do not mix; an
    // empty context (a backtrace) leaves its separator out.
    const char* where = context ? context : "";
    fprintf(stderr, "kro: %s: %s%s%s\n", funcName ? funcName : "", kroStatusMessage(status),
            *where ? ": " : "", where);
    exit(1);
}

namespace {
const char* const kUnknown = "Unknown error or status code";

// Texts of codes 0 .. -31; null marks a code without a text of its own. These texts are fixed
// interface text, word for word as callers may compare them, odd spellings included ("taled",
// "ofset", the trailing space after "tileInfo"): do not correct them.
const char* const kTexts[] = {
    "No Error",
    "Backtrace",
    nullptr,
    "Internal error (bad state)",
    "Insufficient memory",
    "Bad argument",
    "Unsupported function",
    "Iteration convergence failed",
    "Autotrace call",
    "Null pointer to an image header",
    "Incorrect image size",
    "Incorrect offset of ROI of the image",
    "One from two pointers should be null, and other should be not null, imageData or tileInfo ",
    "Incorrect widthStep of the image",
    "Incorrect Color model or channel sequence of the image",
    "Incorrect number of channels in the image",
    "Number of channels for 1U depth image must be one",
    "Incorrect depth value in the image header",
    "Incorrect alpha channel number in the image header",
    "Incorrect data order value in the image header",
    "Incorrect data origin value in the image header",
    "Incorrect data alignment value in the image header",
    "Null pointer to callback function",
    "Incorrect size of the tile",
    "Incorrect COI of the image",
    "Incorrect size of ROI in the image header",
    "Mask image is taled",
    "Null pointer",
    "Incorrect vector length",
    "Incorrect filter structure content",
    "Incorrect transform kernel content",
    "Incorrect filter ofset value",
};
constexpr int kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

// Mask variants (-110 .. -125) carry "Mask. " before the text of the code plus 100.
const char* const kMaskTexts[] = {
    "Mask. Incorrect image size",
    "Mask. Incorrect offset of ROI of the image",
    "Mask. One from two pointers should be null, and other should be not null, imageData or "
    "tileInfo ",
    "Mask. Incorrect widthStep of the image",
    "Mask. Incorrect Color model or channel sequence of the image",
    "Mask. Incorrect number of channels in the image",
    nullptr,  // -116
    "Mask. Incorrect depth value in the image header",
    "Mask. Incorrect alpha channel number in the image header",
    "Mask. Incorrect data order value in the image header",
    "Mask. Incorrect data origin value in the image header",
    "Mask. Incorrect data alignment value in the image header",
    nullptr,  // -122
    nullptr,  // -123
    "Mask. Incorrect COI of the image",
    "Mask. Incorrect size of ROI in the image header",
};
constexpr int kMaskFirst = 110;
constexpr int kMaskCount = sizeof(kMaskTexts) / sizeof(kMaskTexts[0]);
}  // namespace

extern "C" KRO_API const char* kroStatusMessage(int32_t status) {
    if (status > 0 || status < -125) return kUnknown;
    int index = -status;
    const char* text = nullptr;
    if (index < kTextCount) {
        text = kTexts[index];
    } else if (index >= kMaskFirst && index - kMaskFirst < kMaskCount) {
        text = kMaskTexts[index - kMaskFirst];
    }
    return text ? text : kUnknown;
}
