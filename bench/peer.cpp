#include "peer.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

int peerMethod(int32_t interpolate) {
    switch (interpolate) {
        case KRO_INTER_NN:
            return cv::INTER_NEAREST;
        case KRO_INTER_LINEAR:
            return cv::INTER_LINEAR;
        case KRO_INTER_CUBIC:
            return cv::INTER_CUBIC;
        case KRO_INTER_LANCZOS:
            return cv::INTER_LANCZOS4;
        default:
            return cv::INTER_AREA;
    }
}

int peerDepth(int32_t depth) {
    switch (depth) {
        case KRO_DEPTH_16U:
            return CV_16U;
        case KRO_DEPTH_32F:
            return CV_32F;
        default:
            return CV_8U;
    }
}

// Matrix headers over the image's own rows: one for pixel order, one per plane otherwise.
std::vector<cv::Mat> views(const Image& image) {
    const ImageHeader* h = image.header();
    std::vector<cv::Mat> planes;
    if (h->dataOrder == KRO_DATA_ORDER_PIXEL) {
        planes.emplace_back(h->height, h->width, CV_MAKETYPE(peerDepth(h->depth), h->nChannels),
                            h->imageData, static_cast<size_t>(h->widthStep));
        return planes;
    }
    size_t planeBytes = static_cast<size_t>(h->widthStep) * h->height;
    for (int32_t c = 0; c < h->nChannels; ++c)
        planes.emplace_back(h->height, h->width, CV_MAKETYPE(peerDepth(h->depth), 1),
                            h->imageData + c * planeBytes, static_cast<size_t>(h->widthStep));
    return planes;
}

}  // namespace

void peerInit() { cv::setNumThreads(1); }

void peerSetThreads(int32_t threads) { cv::setNumThreads(threads); }

void peerResize(const Image& src, const Image& dst, int32_t interpolate) {
    std::vector<cv::Mat> from = views(src);
    std::vector<cv::Mat> to = views(dst);
    int method = peerMethod(interpolate);
    for (size_t p = 0; p < from.size(); ++p) {
        // The destination header has the requested size and type, so cv::resize writes into
        // the buffer it wraps instead of allocating.
        cv::resize(from[p], to[p], to[p].size(), 0, 0, method);
    }
}

std::string peerDescription() {
    std::string text = std::string("OpenCV ") + CV_VERSION + ", instruction sets in use:";
    // Feature numbers of the x86 sets: MMX (1) to the single AVX-512 sets (below 100), then
    // the AVX-512 groups (256 and up); the other processors' sets are not reported here.
    for (int feature = CV_CPU_MMX; feature < 300; ++feature) {
        if (!cv::checkHardwareSupport(feature)) continue;
        const std::string name = cv::getHardwareFeatureName(feature);
        if (!name.empty()) text += " " + name;
    }
    return text;
}
