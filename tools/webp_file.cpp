// WebP reading and writing through libwebp.
#include "webp_file.h"

#include <errno.h>
#include <string.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>

#include "progress.h"

namespace kro_tools {
namespace {

// Moves whole images between WebP files and memory through libwebp. The reader checks the header,
// then loads the file, decodes it in one call into the held rows and takes the ICC profile from
// the container. The writer gathers bands of rows as 8-bit RGB or RGBA in pixels_; its finish
// encodes them all at once, wraps the result with the profile if there is one, and writes it to
// the FILE given at open.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// The largest WebP file read: the RIFF size field is 32 bits.
constexpr long kMaxFileBytes = 0xFFFFFFFFL;

}  // namespace

std::string webpVersion() {
    // The version is packed with 8 bits for each part: 0x010203 reads as 1.2.3.
    const int v = WebPGetDecoderVersion();
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
           std::to_string(v & 0xFF);
}

bool WebpReader::open(const std::string& path, std::string& error) {
    const std::string name = "'" + path + "'";
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + name + ": " + strerror(errno);
        return false;
    }
    // The header first: the size is checked before the file and the pixels are taken in.
    unsigned char head[64];
    // A file shorter than the buffer is no read error here: `got` tells libwebp how many bytes are
    // valid, and it judges whether they suffice.
    const size_t got = fread(head, 1, sizeof head, file.get());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(head, got, &features) != VP8_STATUS_OK) {
        error = name + " is not a readable WebP";
        return false;
    }
    if (features.has_animation) {
        error = name + " is an animated WebP (still images are read)";
        return false;
    }
    info_ = FileImage();
    info_.format = FileFormat::Webp;
    info_.width = features.width;
    info_.height = features.height;
    info_.channels = features.has_alpha ? 4 : 3;
    info_.sample = Sample::U8;
    if (!rowsFit(path, info_.width, info_.height, info_.channels, Sample::U8, true, error))
        return false;
    if (fseek(file.get(), 0, SEEK_END) != 0) {
        error = "cannot read " + name + ": " + strerror(errno);
        return false;
    }
    const long size = ftell(file.get());
    if (size < 0 || size > kMaxFileBytes) {
        error = name + " is not a readable WebP (its size)";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The header read and the seek have moved the position, and the decoder needs the file from
    // its first byte.
    rewind(file.get());
    if (fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        error = "cannot read " + name + ": " + strerror(errno);
        return false;
    }
    if (!hold()) {
        error = error_;
        return false;
    }
    const size_t stride = rowBytes();
    uint8_t* out = heldRow(0);
    // The decoder writes straight into the held rows, which must lie in one block, `stride` bytes
    // apart; it returns null if `total` is too small or the data is damaged.
    const size_t total = stride * size_t(info_.height);
    const uint8_t* done =
        info_.channels == 4
            ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out, total, int(stride))
            : WebPDecodeRGBInto(bytes.data(), bytes.size(), out, total, int(stride));
    if (!done) {
        error = name + " cannot be decoded";
        return false;
    }
    // The demuxer points into `bytes` without copying, so the profile is copied out while both
    // exist. A missing profile, or a container that cannot be parsed, leaves icc empty and is no
    // failure.
    WebPData data = {bytes.data(), bytes.size()};
    if (WebPDemuxer* demux = WebPDemux(&data)) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
            info_.meta.icc.assign(reinterpret_cast<const char*>(chunk.chunk.bytes),
                                  chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        WebPDemuxDelete(demux);
    }
    return true;
}

bool WebpWriter::open(FILE* file, const std::string& path, int32_t width, int32_t height,
                      int32_t channels, const Metadata& meta, int32_t bandRows,
                      const WebpOptions& options, Progress* progress, std::string& error) {
    file_ = file;
    path_ = path;
    width_ = width;
    height_ = height;
    channels_ = channels;
    bands_ = BandOrder{height, bandRows, 0};
    options_ = options;
    progress_ = progress;
    icc_ = meta.icc;
    if (width > kWebpMaxSide || height > kWebpMaxSide) {
        error = "cannot write '" + path + "': a WebP holds at most " +
                std::to_string(kWebpMaxSide) + " x " + std::to_string(kWebpMaxSide) + " pixels";
        return false;
    }
    // Gray takes the RGB layout and gray with alpha the RGBA one: 1, 2, 3 and 4 channels become 3,
    // 4, 3 and 4.
    const int32_t out = channels % 2 == 0 ? 4 : 3;
    // The whole image stays in memory until finish, since the encoder takes a full picture: 4000 x
    // 3000 pixels in RGB are 36,000,000 bytes.
    pixels_.resize(size_t(width) * height * out);
    row_.resize(size_t(width) * channels);
    return true;
}

bool WebpWriter::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                            size_t rowStep, size_t) {
    // Negative when the band does not come in its turn; otherwise the number of rows to take from
    // `data`.
    const int32_t rows = bands_.take(column, row);
    if (rows < 0) {
        error_ = "cannot write '" + path_ + "': rows out of order";
        return false;
    }
    const int32_t out = channels_ % 2 == 0 ? 4 : 3;
    for (int32_t r = 0; r < rows; ++r) {
        convertSamples(data + size_t(r) * rowStep, from, row_.data(), Sample::U8, row_.size(),
                       false);
        unsigned char* to = pixels_.data() + size_t(bands_.top(row) + r) * width_ * out;
        for (int32_t x = 0; x < width_; ++x) {
            const unsigned char* p = row_.data() + size_t(x) * channels_;
            unsigned char* q = to + size_t(x) * out;
            // With 3 or 4 channels `out` equals channels_, so the pixel is copied as it is.
            if (channels_ >= 3) {
                memcpy(q, p, size_t(channels_));
            } else {
                q[0] = q[1] = q[2] = p[0];  // gray as RGB
                if (channels_ == 2) q[3] = p[1];
            }
        }
    }
    return true;
}

bool WebpWriter::finish(std::string& error) {
    const std::string what = "cannot write '" + path_ + "': ";
    if (!bands_.complete()) {
        error = what + "rows missing";
        return false;
    }
    if (progress_) progress_->update("writing", 0);
    WebPConfig config;
    WebPPicture picture;
    // Both calls also set defaults, so the options have to be applied after them.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        error = what + "libwebp does not match its header";
        return false;
    }
    config.quality = float(options_.quality);
    config.lossless = options_.lossless ? 1 : 0;
    // Lossless keeps the colour of transparent pixels too, as every other format does.
    config.exact = options_.lossless ? 1 : 0;
    // Has to be set before the import, as do the width and height: the import stores ARGB for
    // lossless and converts to YUV for lossy.
    picture.use_argb = options_.lossless ? 1 : 0;
    picture.width = width_;
    picture.height = height_;
    const int32_t out = channels_ % 2 == 0 ? 4 : 3;
    const int imported = out == 4 ? WebPPictureImportRGBA(&picture, pixels_.data(), width_ * out)
                                  : WebPPictureImportRGB(&picture, pixels_.data(), width_ * out);
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    // A failed import skips the encoding and is reported through the same message.
    const bool encoded = imported && WebPEncode(&config, &picture);
    const int failure = picture.error_code;
    WebPPictureFree(&picture);
    // Swapping with an empty vector gives the memory back, which clear() would not, before the
    // container is assembled.
    std::vector<uint8_t>().swap(pixels_);
    if (!encoded) {
        WebPMemoryWriterClear(&memory);
        error = what + "libwebp failed (error " + std::to_string(failure) + ")";
        return false;
    }
    // `image` only borrows the memory writer's buffer, while `assembled` gets one of its own from
    // libwebp; each needs its own release on the ways out below.
    WebPData image = {memory.mem, memory.size}, assembled = {nullptr, 0};
    if (!icc_.empty()) {
        // The profile goes in through the container: an extended file with an ICCP chunk.
        WebPMux* mux = WebPMuxNew();
        WebPData profile = {reinterpret_cast<const uint8_t*>(icc_.data()), icc_.size()};
        // The 0 arguments make the mux refer to the image and the profile without copying them, so
        // both must live until the assembly has built its own buffer; after that the mux can go.
        const bool ok = mux && WebPMuxSetImage(mux, &image, 0) == WEBP_MUX_OK &&
                        WebPMuxSetChunk(mux, "ICCP", &profile, 0) == WEBP_MUX_OK &&
                        WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
        WebPMuxDelete(mux);
        if (!ok) {
            WebPMemoryWriterClear(&memory);
            WebPDataClear(&assembled);
            error = what + "the ICC profile could not be added";
            return false;
        }
    }
    const WebPData& bytes = icc_.empty() ? image : assembled;
    // Cleared first, so that an older error is not blamed for a short write, and saved before the
    // releases, which may change it.
    errno = 0;
    const bool written = fwrite(bytes.bytes, 1, bytes.size, file_) == bytes.size;
    const int err = errno;
    WebPMemoryWriterClear(&memory);
    WebPDataClear(&assembled);
    if (!written) {
        error = what + (err ? strerror(err) : "the file could not be written");
        return false;
    }
    // Success means that stdio has taken the bytes; file_ is left open and unflushed.
    return true;
}

}  // namespace kro_tools
