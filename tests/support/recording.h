// Test support: a recording error handler installed through the calling thread's context, so
// failure paths return instead of ending the process.
#pragma once

#include <string>
#include <vector>

#include "frame/frame.h"
#include "image/image.h"

struct Report {
    int status;
    std::string func, context, file;
};

class RecordingHandler {
public:
    RecordingHandler() {
        ThreadContext* ctx = kroThreadContext();
        savedHandler_ = ctx->handler;
        savedMode_ = ctx->errorMode;
        ctx->handler = &RecordingHandler::record;
        ctx->errorMode = 1;
        ctx->status = 0;
        kroTestFailAllocationAfter(0);
        reports().clear();
    }
    ~RecordingHandler() {
        ThreadContext* ctx = kroThreadContext();
        ctx->handler = savedHandler_;
        ctx->errorMode = savedMode_;
        ctx->status = 0;
        kroTestFailAllocationAfter(0);  // a hook a test armed but never used up
    }
    static std::vector<Report>& reports() {
        static thread_local std::vector<Report> list;
        return list;
    }
    // The first report's status and context, or 0 / "" when nothing was reported.
    static int firstStatus() { return reports().empty() ? 0 : reports()[0].status; }
    static std::string firstContext() { return reports().empty() ? "" : reports()[0].context; }

private:
    static int32_t record(int32_t status, const char* func, const char* context, const char* file,
                          int32_t) {
        reports().push_back({status, func ? func : "", context ? context : "", file ? file : ""});
        return status;
    }
    ErrorHandler savedHandler_;
    int32_t savedMode_;
};
