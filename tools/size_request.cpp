// Result sizes from --size, --width and --height.
#include "size_request.h"

namespace kro_tools {
namespace {

// A side of the box: a positive whole number, or an empty text (0) when `blank`.
bool readNumber(const std::string& text, bool blank, int32_t& value) {
    value = 0;
    return text.empty() ? blank : parsePositive(text, value);
}

int32_t gcd(int32_t a, int32_t b) {
    while (b) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

Factors reduced(int32_t xd, int32_t xs, int32_t yd, int32_t ys) {
    const int32_t gx = gcd(xd, xs), gy = gcd(yd, ys);
    return Factors{xd / gx, xs / gx, yd / gy, ys / gy};
}

}  // namespace

bool parseSize(const std::string& text, SizeRequest& size, std::string& error) {
    size = SizeRequest();
    std::string t = text;
    if (!t.empty() && (t.back() == '>' || t.back() == '<')) {
        size.only = t.back() == '>' ? SizeRequest::Only::Shrink : SizeRequest::Only::Enlarge;
        t.pop_back();
    }
    bool ok;
    if (!t.empty() && t.back() == '%') {
        ok = readNumber(t.substr(0, t.size() - 1), false, size.percent);
    } else {
        if (!t.empty() && (t.back() == '!' || t.back() == '^')) {
            size.fit = t.back() == '!' ? SizeRequest::Fit::Exact : SizeRequest::Fit::Fill;
            t.pop_back();
        }
        const size_t cross = t.find('x');
        ok = cross != std::string::npos && readNumber(t.substr(0, cross), true, size.width) &&
             readNumber(t.substr(cross + 1), true, size.height) && (size.width || size.height) &&
             (size.fit == SizeRequest::Fit::Inside || (size.width && size.height));
    }
    if (!ok)
        error = "bad size '" + text +
                "': expected WxH (fit inside), WxH! (exact), WxH^ (fill), Wx, xH or N%, with "
                "positive whole numbers, optionally followed by > (shrink only) or < (enlarge "
                "only)";
    return ok;
}

Factors sizeFactors(const SizeRequest& s, int32_t rw, int32_t rh) {
    if (rw < 1 || rh < 1) return Factors();
    Factors f;
    if (s.percent) {
        f = reduced(s.percent, 100, s.percent, 100);
    } else if (s.fit == SizeRequest::Fit::Exact) {
        f = reduced(s.width, rw, s.height, rh);
    } else {
        // One factor on both axes: the width's W/rw or the height's H/rh, whichever is smaller
        // to fit inside and larger to fill (compared as W x rh against H x rw, exactly).
        bool byWidth;
        if (!s.height) byWidth = true;
        else if (!s.width) byWidth = false;
        else {
            const bool widthSmaller = int64_t(s.width) * rh <= int64_t(s.height) * rw;
            byWidth = s.fit == SizeRequest::Fit::Inside ? widthSmaller : !widthSmaller;
        }
        f = byWidth ? reduced(s.width, rw, s.width, rw) : reduced(s.height, rh, s.height, rh);
    }
    // ">" leaves an image that fits the box as it is; "<" one that covers it. Against a
    // percentage the factor itself decides.
    if (s.only != SizeRequest::Only::Any) {
        bool change;
        if (s.percent) {
            change = s.only == SizeRequest::Only::Shrink ? s.percent < 100 : s.percent > 100;
        } else if (s.only == SizeRequest::Only::Shrink) {
            change = (s.width && rw > s.width) || (s.height && rh > s.height);
        } else {
            change = (s.width && rw < s.width) || (s.height && rh < s.height);
        }
        if (!change) f = Factors();
    }
    return f;
}

std::string describeSize(const SizeRequest& s) {
    std::string text;
    if (s.percent) {
        text = std::to_string(s.percent) + "%";
    } else {
        const std::string box = (s.width ? std::to_string(s.width) : std::string()) + "x" +
                                (s.height ? std::to_string(s.height) : std::string());
        if (s.fit == SizeRequest::Fit::Exact) text = "exactly " + box;
        else if (s.fit == SizeRequest::Fit::Fill) text = "fills " + box;
        else if (s.width && s.height) text = "fits inside " + box;
        else text = (s.width ? "width " + std::to_string(s.width) : "height " + std::to_string(s.height)) + ", aspect ratio kept";
    }
    if (s.only == SizeRequest::Only::Shrink) text += ", shrink only";
    if (s.only == SizeRequest::Only::Enlarge) text += ", enlarge only";
    return text;
}

}  // namespace kro_tools
