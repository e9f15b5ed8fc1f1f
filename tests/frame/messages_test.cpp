// The fixed texts of the status codes, the mask variants among them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frame/frame.h"

namespace {
// Compares the text that kroStatusMessage gives for a status code with texts written out here.
// expectedText rebuilds the answer from a base table plus a rule for mask codes, and the first
// test holds it against a whole range of codes and a few extremes. The second test uses plain
// literals around the edges of the ranges, so a slip in the rule itself would still show.
const std::string kUnknown = "Unknown error or status code";

// The texts of the codes 0 to -31 that have one.
const std::map<int, std::string>& baseTexts() {
    // Built once, on the first call, and then shared by reference. The comparison is exact, so
    // spelling counts and so does the trailing space of -12. Code -2 has no entry and therefore
    // expects kUnknown.
    static const std::map<int, std::string> texts = {
        {0, "No Error"},
        {-1, "Backtrace"},
        {-3, "Internal error (bad state)"},
        {-4, "Insufficient memory"},
        {-5, "Bad argument"},
        {-6, "Unsupported function"},
        {-7, "Iteration convergence failed"},
        {-8, "Autotrace call"},
        {-9, "Null pointer to an image header"},
        {-10, "Incorrect image size"},
        {-11, "Incorrect offset of ROI of the image"},
        {-12,
         "One from two pointers should be null, and other should be not null, imageData or "
         "tileInfo "},
        {-13, "Incorrect widthStep of the image"},
        {-14, "Incorrect Color model or channel sequence of the image"},
        {-15, "Incorrect number of channels in the image"},
        {-16, "Number of channels for 1U depth image must be one"},
        {-17, "Incorrect depth value in the image header"},
        {-18, "Incorrect alpha channel number in the image header"},
        {-19, "Incorrect data order value in the image header"},
        {-20, "Incorrect data origin value in the image header"},
        {-21, "Incorrect data alignment value in the image header"},
        {-22, "Null pointer to callback function"},
        {-23, "Incorrect size of the tile"},
        {-24, "Incorrect COI of the image"},
        {-25, "Incorrect size of ROI in the image header"},
        {-26, "Mask image is taled"},
        {-27, "Null pointer"},
        {-28, "Incorrect vector length"},
        {-29, "Incorrect filter structure content"},
        {-30, "Incorrect transform kernel content"},
        {-31, "Incorrect filter ofset value"},
    };
    return texts;
}

// The codes of mask faults that carry a text of their own.
bool hasMaskText(int code) {
    // The gaps matter: -116, -122 and -123 expect kUnknown although -16, -22 and -23 have base
    // texts.
    return (code <= -110 && code >= -115) || (code <= -117 && code >= -121) || code == -124 ||
           code == -125;
}

std::string expectedText(int code) {
    const auto& texts = baseTexts();
    if (texts.count(code)) return texts.at(code);
    // Adding 100 leads back to the base code, so -117 takes the text of -17. at() throws for a
    // missing key, so a code accepted by hasMaskText needs its base entry in the table.
    if (hasMaskText(code)) return "Mask. " + texts.at(code + 100);
    return kUnknown;
}
}  // namespace

TEST(StatusMessage, EveryCodeHasItsText) {
    for (int code = -300; code <= 10; ++code)
        EXPECT_EQ(kroStatusMessage(code), expectedText(code)) << code;
    // These lie far outside the tables. INT32_MIN has no positive counterpart in 32 bits, so a
    // lookup that negates the code first would overflow here.
    for (int code : {INT32_MIN, INT32_MIN + 1, -1000000, 1000000, INT32_MAX})
        EXPECT_EQ(kroStatusMessage(code), kUnknown) << code;
}

TEST(StatusMessage, NamedCases) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "No Error"},
        {-2, "Unknown error or status code"},
        {-32, "Unknown error or status code"},
        {-109, "Unknown error or status code"},
        {-110, "Mask. Incorrect image size"},
        {-112,
         "Mask. One from two pointers should be null, and other should be not null, imageData "
         "or tileInfo "},
        {-113, "Mask. Incorrect widthStep of the image"},
        {-116, "Unknown error or status code"},
        {-117, "Mask. Incorrect depth value in the image header"},
        {-122, "Unknown error or status code"},
        {-123, "Unknown error or status code"},
        {-125, "Mask. Incorrect size of ROI in the image header"},
        {-126, "Unknown error or status code"},
        {1, "Unknown error or status code"},
    };
    for (const auto& c : cases) EXPECT_STREQ(kroStatusMessage(c.code), c.text) << c.code;
}
