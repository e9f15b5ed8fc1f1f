// PNG reading through libpng, row by row.
#include "png_reader.h"

#include <errno.h>
#include <string.h>
#include <zlib.h>

namespace kro_tools {
namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The largest chunk libpng may take into memory (a colour profile, texts): 64 MiB.
constexpr png_alloc_size_t kChunkLimit = png_alloc_size_t(64) << 20;

void readPngMeta(png_structp png, png_infop info, Metadata& meta) {
    png_uint_32 xp = 0, yp = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xp, &yp, &unit) && unit == PNG_RESOLUTION_METER && xp && yp) {
        meta.xDpi = xp * 0.0254;
        meta.yDpi = yp * 0.0254;
    }
    // The profile arrives as a raw chunk (see start): name, 0, method 0, zlib data.
    png_unknown_chunkp chunks = nullptr;
    const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < chunkCount; ++i) {
        if (memcmp(chunks[i].name, "iCCP", 4) != 0) continue;
        const unsigned char* data = chunks[i].data;
        const size_t size = chunks[i].size;
        const unsigned char* end = static_cast<const unsigned char*>(memchr(data, 0, size));
        if (!end || size_t(end - data) + 2 > size || end[1] != 0) continue;
        z_stream z = {};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = const_cast<unsigned char*>(end + 2);
        z.avail_in = uInt(size - size_t(end - data) - 2);
        std::string profile;
        unsigned char out[16384];
        int result;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            result = inflate(&z, Z_NO_FLUSH);
            profile.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (result == Z_OK && profile.size() < kChunkLimit);
        inflateEnd(&z);
        if (result == Z_STREAM_END) meta.icc = profile;
    }
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        meta.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length
                                                                           ? texts[i].text_length
                                                                           : texts[i].itxt_length));
}

}  // namespace

PngReader::~PngReader() { close(); }

void PngReader::close() {
    if (png_) png_destroy_read_struct(&png_, &pngInfo_, nullptr);
    png_ = nullptr;
    pngInfo_ = nullptr;
    if (file_) fclose(file_);
    file_ = nullptr;
}

bool PngReader::open(const std::string& path, std::string& error) {
    path_ = path;
    if (!start(true)) {
        error = error_;
        return false;
    }
    return true;
}

// Opens the file and reads up to the first row. Kept free of objects with destructors between
// setjmp and the libpng calls, since a libpng error jumps back.
bool PngReader::start(bool first) {
    close();
    const std::string name = "'" + path_ + "'";
    file_ = fopen(path_.c_str(), "rb");
    if (!file_) {
        error_ = "cannot open " + name + ": " + strerror(errno);
        return false;
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError_, pngFail, pngWarn);
    pngInfo_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!pngInfo_) {
        error_ = "out of memory reading " + name;
        return false;
    }
    if (setjmp(png_jmpbuf(png_))) {
        error_ = name + " is not a readable PNG: " + pngError_.message;
        return false;
    }
    png_init_io(png_, file_);
    // The header's sides may be any the library's 32-bit fields hold; what a row takes is
    // checked below, before libpng allocates one. Chunks are held to 64 MiB.
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png_, kChunkLimit);
    // The colour profile is kept as it is, unchecked: libpng's own reading refuses some
    // profiles that it writes.
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS,
                                reinterpret_cast<png_const_bytep>("iCCP"), 1);
    png_read_info(png_, pngInfo_);
    const png_uint_32 width = png_get_image_width(png_, pngInfo_);
    const png_uint_32 height = png_get_image_height(png_, pngInfo_);
    const int bitDepth = png_get_bit_depth(png_, pngInfo_);
    const int colorType = png_get_color_type(png_, pngInfo_);
    const bool transparency = png_get_valid(png_, pngInfo_, PNG_INFO_tRNS) != 0;
    Sample sample = bitDepth == 16 ? Sample::U16 : Sample::U8;
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 1 && !transparency) {
        sample = Sample::Bit;  // packed, most significant bit first, 1 white: the kro layout
    } else {
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png_);
        if (transparency) png_set_tRNS_to_alpha(png_);
        if (bitDepth == 16 && kLittleEndian) png_set_swap(png_);
    }
    const bool gray = !(colorType & PNG_COLOR_MASK_COLOR);
    const int channels = (gray ? 1 : 3) + ((colorType & PNG_COLOR_MASK_ALPHA) || transparency);
    interlaced_ = png_get_interlace_type(png_, pngInfo_) != PNG_INTERLACE_NONE;
    if (first) {
        info_ = FileImage();
        info_.format = FileFormat::Png;
        info_.width = int32_t(width);
        info_.height = int32_t(height);
        info_.channels = channels;
        info_.sample = sample;
        readPngMeta(png_, pngInfo_, info_.meta);
        // The size is checked here, before any row is allocated: an interlaced image is held
        // whole.
        if (!rowsFit(path_, width, height, channels, sample, interlaced_, error_)) return false;
    }
    if (interlaced_) png_set_interlace_handling(png_);
    png_read_update_info(png_, pngInfo_);
    pngError_.rows = height;
    if (interlaced_) {
        // Every pass visits the whole image: it is decoded into memory here.
        if (!hold()) return false;
        rowPointers_.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rowPointers_[y] = heldRow(int32_t(y));
        png_read_image(png_, rowPointers_.data());
        close();
    }
    return true;
}

bool PngReader::readRow(unsigned char* row) {
    if (interlaced_) return HeldRows::readRow(row);
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "'" + path_ + "' cannot be decoded: " + pngError_.message;
        return false;
    }
    png_read_row(png_, row, nullptr);
    return true;
}

bool PngReader::restart() { return interlaced_ ? HeldRows::restart() : start(false); }

}  // namespace kro_tools
