// JPEG reading and writing through libjpeg-turbo.
#include "jpeg_file.h"

#include <errno.h>
#include <libexif/exif-data.h>
#include <setjmp.h>
#include <string.h>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>

#include "progress.h"

namespace kro_tools {
namespace {

// libjpeg reports errors through a handler that must not return: it keeps the message and
// jumps back to the setjmp of the call that failed.
struct ErrorJump {
    // Must stay the first member: the handlers receive only a pointer to this manager and cast it
    // back to the whole ErrorJump.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Installed as error_exit, which libjpeg calls for fatal errors and expects never to return. The
// text is formatted before the jump because the failing call's state is still at hand here.
void jumpBack(j_common_ptr info) {
    ErrorJump* e = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, e->message);
    // Lands in the latest setjmp on this buffer, so the function that made it must still be
    // running. That is why each function here that calls libjpeg sets its own jump first.
    longjmp(e->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr; messages reach the user through the error
// strings instead.
void noMessage(j_common_ptr) {}

// Warnings about damaged data are let pass (many photos have them), but not the end of the
// data before the last row: libjpeg would make up the missing rows, any number of them.
void warnOrStop(j_common_ptr info, int level) {
    // Negative levels are warnings, the others trace messages. Only the early end of the data is
    // turned into a failure, using the same jump as a fatal error.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        ErrorJump* e = reinterpret_cast<ErrorJump*>(info->err);
        snprintf(e->message, sizeof e->message, "the data ends before the last row");
        longjmp(e->jump, 1);
    }
}

// Prepares the handlers for reading and writing alike. The standard table is filled first, since
// filling it afterwards would overwrite the three replacements.
void setErrors(ErrorJump& e) {
    jpeg_std_error(&e.manager);
    e.manager.error_exit = jumpBack;
    e.manager.output_message = noMessage;
    e.manager.emit_message = warnOrStop;
    e.message[0] = '\0';
}

// The orientation from an EXIF block (APP1, "Exif\0\0" and a TIFF structure), 1 when it has
// none or an unknown value.
int exifOrientation(const unsigned char* data, unsigned length) {
    // libexif makes its own parsed structure, which has to be given back with exif_data_unref on
    // the way out.
    ExifData* exif = exif_data_new_from_data(data, length);
    if (!exif) return 1;
    int orientation = 1;
    // The value counts only if it is stored as a 16-bit number with at least one component. It is
    // read in the byte order the EXIF block declares, which differs between cameras.
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION))
        if (entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data)
            orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    // The entry belongs to this structure, so its value has to be read before the release.
    exif_data_unref(exif);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// The stored pixel shown at (x, y) of an image turned by `orientation`, for a stored image of
// width x height (EXIF orientation: 2 mirrored, 3 turned half way, 4 flipped, 5 transposed, 6
// turned a quarter clockwise, 7 transversed, 8 turned a quarter counter-clockwise).
void storedPixel(int orientation, int32_t width, int32_t height, int32_t x, int32_t y,
                 int32_t& sx, int32_t& sy) {
    // For 5 to 8 the axes change places: x runs over the stored height and y over the stored
    // width. With 6 and a stored 4x3 image, shown as 3x4, the shown (0, 0) comes from stored (0,
    // 2), the bottom left, and the shown (2, 0) from stored (0, 0).
    switch (orientation) {
        case 2: sx = width - 1 - x; sy = y; break;
        case 3: sx = width - 1 - x; sy = height - 1 - y; break;
        case 4: sx = x; sy = height - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = height - 1 - x; break;
        case 7: sx = width - 1 - y; sy = height - 1 - x; break;
        case 8: sx = width - 1 - y; sy = x; break;
        default: sx = x; sy = y; break;
    }
}

// Output through fwrite, so that a failed write says why (a full disk: "No space left on
// device") rather than libjpeg's guess.
struct FileDestination {
    // First member for the same reason as in ErrorJump: the callbacks cast info->dest back to
    // FileDestination.
    jpeg_destination_mgr manager;
    FILE* file;
    int error;  // errno of the failed write, 0 while none failed
    JOCTET buffer[65536];
};

// Called by libjpeg from jpeg_start_compress. It only offers the empty buffer; nothing reaches the
// file until the buffer fills or the image ends.
void startDestination(j_compress_ptr info) {
    FileDestination* d = reinterpret_cast<FileDestination*>(info->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
}

bool flushDestination(FileDestination* d, size_t bytes) {
    // Cleared so that an old errno is not reported for this write. If fwrite fails without setting
    // one, EIO stands in, so that `error` is nonzero after every failure.
    errno = 0;
    if (fwrite(d->buffer, 1, bytes, d->file) == bytes) return true;
    d->error = errno ? errno : EIO;
    return false;
}

// Called when the buffer is full. The whole buffer is written whatever free_in_buffer says,
// because libjpeg does not keep that count up to date at this point. ERREXIT does not return: it
// ends in jumpBack.
boolean emptyDestination(j_compress_ptr info) {
    FileDestination* d = reinterpret_cast<FileDestination*>(info->dest);
    if (!flushDestination(d, sizeof d->buffer)) ERREXIT(info, JERR_FILE_WRITE);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

// Called at the end of compression for the bytes still waiting: with 65000 of the 65536 bytes
// free, 536 are written. The FILE is neither flushed nor closed here; that stays with its owner.
void termDestination(j_compress_ptr info) {
    FileDestination* d = reinterpret_cast<FileDestination*>(info->dest);
    if (!flushDestination(d, sizeof d->buffer - d->manager.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

// The most memory libjpeg may take for one image's buffers (a progressive image's
// coefficients): as much as an image held whole may have.
constexpr long kDecoderMemory = long(1) << 31;

}  // namespace

// Two macros are needed because # does not expand its argument: the outer one expands
// LIBJPEG_TURBO_VERSION, the inner one turns the result into a string.
const char* jpegVersion() {
#define KRO_STRING(x) #x
#define KRO_VERSION(x) KRO_STRING(x)
    return KRO_VERSION(LIBJPEG_TURBO_VERSION);
#undef KRO_VERSION
#undef KRO_STRING
}

// ---- reading ----

struct JpegReader::Decoder {
    jpeg_decompress_struct info;
    ErrorJump errors;
    FILE* file = nullptr;
    // Set once jpeg_create_decompress has returned, so that the destructor does not destroy a
    // structure that was never set up, as when fopen fails.
    bool created = false;
    // Runs on every way out, including after a jump, since the decoder is owned by d_. libjpeg
    // does not close a stdio source, so the file is closed here.
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
        if (file) fclose(file);
    }
};

// Defined here, where Decoder is a complete type, as the unique_ptr needs in order to delete it.
JpegReader::JpegReader() = default;
JpegReader::~JpegReader() = default;

bool JpegReader::open(const std::string& path, const ReadOptions& options, std::string& error) {
    // Path and options are kept because restart opens the file again by name and readRow needs the
    // orientation choice.
    path_ = path;
    options_ = options;
    if (!start(true)) {
        error = error_;
        return false;
    }
    return true;
}

// Opens the file and reads up to the first row. On the first opening the description is taken,
// the size checked before any pixel memory is asked for, and a turned image decoded whole.
bool JpegReader::start(bool first) {
    // Replacing the decoder destroys the previous one and closes its file, which is how a restart
    // drops the old position.
    d_.reset(new Decoder);
    Decoder& d = *d_;
    const std::string name = "'" + path_ + "'";
    d.file = fopen(path_.c_str(), "rb");
    if (!d.file) {
        error_ = "cannot open " + name + ": " + strerror(errno);
        return false;
    }
    // The handlers have to be in place before jpeg_create_decompress, which can already report an
    // error.
    setErrors(d.errors);
    d.info.err = &d.errors.manager;
    // Any libjpeg failure further down comes back here with a nonzero result. The half-used
    // decoder stays in d_ and is cleaned up with it.
    if (setjmp(d.errors.jump)) {
        const int code = d.errors.manager.msg_code;
        // Both codes mean that libjpeg could not get its buffers, so the size is blamed rather
        // than the file's contents.
        error_ = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY
                     ? name + " is too large to decode: a progressive JPEG is decoded whole, "
                              "within 2 GiB"
                     : name + " is not a readable JPEG: " + d.errors.message;
        return false;
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    // Possible only after the create call, which makes the memory manager that `mem` points to.
    d.info.mem->max_memory_to_use = kDecoderMemory;
    jpeg_stdio_src(&d.info, d.file);
    // Markers are kept only if asked for before the header is read. A restart skips this, because
    // info_ and orientation_ still hold what the first pass found.
    if (first) {
        jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
    }
    jpeg_read_header(&d.info, TRUE);
    const J_COLOR_SPACE space = d.info.jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) {
        error_ = name + " is a CMYK JPEG (gray and colour JPEGs are read)";
        return false;
    }
    // Set between reading the header, which fills in a default, and starting the decoder, which
    // fixes it. Together with the check above, this leaves 1 or 3 channels per pixel.
    d.info.out_color_space = d.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (first) {
        storedWidth_ = int32_t(d.info.image_width);
        storedHeight_ = int32_t(d.info.image_height);
        for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next)
            if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && !memcmp(m->data, "Exif\0\0", 6))
                orientation_ = exifOrientation(m->data, m->data_length);
        // Orientation 2 is left out because a mirrored row needs only its own pixels and readRow
        // can turn it in place. From 3 on, a shown row draws on later stored rows.
        const bool turned = !options_.rawOrientation && orientation_ > 2;
        // From 5 on width and height change places: a stored 4000x3000 image with orientation 6 is
        // described as 3000x4000.
        const bool across = !options_.rawOrientation && orientation_ >= 5;
        info_ = FileImage();
        info_.format = FileFormat::Jpeg;
        info_.width = across ? storedHeight_ : storedWidth_;
        info_.height = across ? storedWidth_ : storedHeight_;
        info_.channels = d.info.num_components == 1 ? 1 : 3;
        info_.sample = Sample::U8;
        if (!rowsFit(path_, storedWidth_, storedHeight_, info_.channels, Sample::U8, turned,
                     error_))
            return false;
        // The profile may be spread over several APP2 markers; libjpeg joins them into one
        // malloc'ed block, which is freed once copied.
        JOCTET* icc = nullptr;
        unsigned int iccBytes = 0;
        if (jpeg_read_icc_profile(&d.info, &icc, &iccBytes) && icc) {
            info_.meta.icc.assign(reinterpret_cast<const char*>(icc), iccBytes);
            free(icc);
        }
        // Unit 0 gives only a pixel aspect ratio, so the resolution then stays 0, meaning none.
        if (d.info.saw_JFIF_marker && d.info.X_density && d.info.Y_density &&
            (d.info.density_unit == 1 || d.info.density_unit == 2)) {
            // Unit 2 counts per centimetre: 118 becomes 118 x 2.54 = 299.72 per inch.
            const double perInch = d.info.density_unit == 2 ? 2.54 : 1.0;
            info_.meta.xDpi = d.info.X_density * perInch;
            info_.meta.yDpi = d.info.Y_density * perInch;
            // The densities belong to the stored axes and have to turn with the picture.
            if (across) std::swap(info_.meta.xDpi, info_.meta.yDpi);
        }
    }
    jpeg_start_decompress(&d.info);
    next_ = 0;
    if (first && !options_.rawOrientation && orientation_ > 2) {
        // Turned: the stored rows are all needed before the first shown row.
        const size_t bytes = size_t(storedWidth_) * size_t(info_.channels);
        stored_.resize(bytes * size_t(storedHeight_));
        // Each read advances output_scanline, which also gives the place of the next row in
        // stored_.
        while (d.info.output_scanline < d.info.output_height) {
            JSAMPROW row = stored_.data() + size_t(d.info.output_scanline) * bytes;
            jpeg_read_scanlines(&d.info, &row, 1);
        }
        jpeg_finish_decompress(&d.info);
        // Frees the decoder and closes the file. From here on a non-empty stored_ tells readRow
        // and restart that no decoder is needed.
        d_.reset();
    }
    return true;
}

bool JpegReader::decodeRow(unsigned char* row) {
    Decoder& d = *d_;
    // The jump set in start ended with that call, so a new one is needed for each row.
    if (setjmp(d.errors.jump)) {
        error_ = "'" + path_ + "' cannot be decoded: " + d.errors.message;
        return false;
    }
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&d.info, rows, 1) != 1) {
        error_ = "'" + path_ + "' is truncated";
        return false;
    }
    return true;
}

// Gives the next row in shown order; `row` must have room for info_.width x channels bytes.
bool JpegReader::readRow(unsigned char* row) {
    if (next_ >= info_.height) {
        error_ = "'" + path_ + "': no rows left";
        return false;
    }
    const int32_t y = next_++;
    const int orientation = options_.rawOrientation ? 1 : orientation_;
    const int32_t c = info_.channels;
    // Nothing held means the stored rows are already in shown order, at most mirrored.
    if (stored_.empty()) {
        if (!decodeRow(row)) return false;
        // Swaps whole pixels from both ends towards the middle. With 5 pixels, 0 and 4 then 1 and
        // 3 change places, and the middle one stays.
        if (orientation == 2)
            for (int32_t x = 0, last = info_.width - 1; x < last - x; ++x)
                std::swap_ranges(row + size_t(x) * c, row + size_t(x + 1) * c,
                                 row + size_t(last - x) * c);
        return true;
    }
    const size_t storedStep = size_t(storedWidth_) * c;
    // Built pixel by pixel, since for orientations 5 to 8 a shown row is a column of the stored
    // image.
    for (int32_t x = 0; x < info_.width; ++x) {
        int32_t sx, sy;
        storedPixel(orientation, storedWidth_, storedHeight_, x, y, sx, sy);
        memcpy(row + size_t(x) * c, stored_.data() + size_t(sy) * storedStep + size_t(sx) * c,
               size_t(c));
    }
    return true;
}

// A picture held whole only needs its counter reset; otherwise the file is opened and its header
// read again, which can fail.
bool JpegReader::restart() {
    if (!stored_.empty()) {
        next_ = 0;
        return true;
    }
    return start(false);
}

// ---- writing ----

struct JpegWriter::Encoder {
    jpeg_compress_struct info;
    ErrorJump errors;
    FileDestination destination;
    bool created = false;
    // Unlike the Decoder it closes no file: the FILE was opened by the caller and stays the
    // caller's.
    ~Encoder() {
        if (created) jpeg_destroy_compress(&info);
    }
};

JpegWriter::JpegWriter() = default;
JpegWriter::~JpegWriter() = default;

bool JpegWriter::open(FILE* file, const std::string& path, int32_t width, int32_t height,
                      int32_t channels, Sample sample, const Metadata& meta, int32_t bandRows,
                      int32_t quality, Progress* progress, std::string& error) {
    (void)sample;
    path_ = path;
    width_ = width;
    height_ = height;
    channels_ = channels;
    bands_ = BandOrder{height, bandRows, 0};
    progress_ = progress;
    row_.resize(size_t(width) * channels);
    e_.reset(new Encoder);
    Encoder& e = *e_;
    setErrors(e.errors);
    e.info.err = &e.errors.manager;
    // File and error are set before the setjmp, because its failure branch reads `error` to choose
    // between the system's reason and libjpeg's message.
    e.destination.file = file;
    e.destination.error = 0;
    if (setjmp(e.errors.jump)) {
        error = error_ = "cannot write '" + path + "': " +
                         (e.destination.error ? strerror(e.destination.error) : e.errors.message);
        return false;
    }
    jpeg_create_compress(&e.info);
    e.created = true;
    e.destination.manager.init_destination = startDestination;
    e.destination.manager.empty_output_buffer = emptyDestination;
    e.destination.manager.term_destination = termDestination;
    // The destination has to be in place before jpeg_start_compress, which calls startDestination.
    e.info.dest = &e.destination.manager;
    e.info.image_width = JDIMENSION(width);
    e.info.image_height = JDIMENSION(height);
    e.info.input_components = channels;
    e.info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Picks its defaults from in_color_space, so that is set above. Quality and density come
    // afterwards, or the defaults would replace them.
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    if (meta.xDpi > 0 && meta.yDpi > 0) {
        e.info.write_JFIF_header = TRUE;
        e.info.density_unit = 1;
        // JFIF keeps whole numbers in 16 bits: 299.72 is written as 300, and 0.3 is raised to 1
        // because 0 is no density.
        e.info.X_density = UINT16(std::min(65535.0, std::max(1.0, std::round(meta.xDpi))));
        e.info.Y_density = UINT16(std::min(65535.0, std::max(1.0, std::round(meta.yDpi))));
    }
    jpeg_start_compress(&e.info, TRUE);
    // The profile's markers belong after jpeg_start_compress and before the first row.
    if (!meta.icc.empty())
        jpeg_write_icc_profile(&e.info, reinterpret_cast<const JOCTET*>(meta.icc.data()),
                               unsigned(meta.icc.size()));
    return true;
}

bool JpegWriter::writeChunk(int32_t column, int32_t row, Sample from, const unsigned char* data,
                            size_t rowStep, size_t) {
    // Rows go to libjpeg strictly from top to bottom, so a band offered out of turn is refused
    // before anything is written.
    const int32_t rows = bands_.take(column, row);
    if (rows < 0) {
        error_ = "cannot write '" + path_ + "': rows out of order";
        return false;
    }
    Encoder& e = *e_;
    if (setjmp(e.errors.jump)) {
        error_ = "cannot write '" + path_ + "': " +
                 (e.destination.error ? strerror(e.destination.error) : e.errors.message);
        return false;
    }
    for (int32_t r = 0; r < rows; ++r) {
        // One row at a time goes through row_, so the caller's band is left unchanged and may hold
        // another sample type.
        convertSamples(data + size_t(r) * rowStep, from, row_.data(), Sample::U8,
                       row_.size(), false);
        JSAMPROW line = row_.data();
        jpeg_write_scanlines(&e.info, &line, 1);
        if (progress_) progress_->update("writing", double(bands_.top(row) + r) / height_);
    }
    return true;
}

bool JpegWriter::finish(std::string& error) {
    // Checked first because jpeg_finish_compress treats missing rows as a fatal error; this gives
    // a plainer message.
    if (!bands_.complete()) {
        error = "cannot write '" + path_ + "': rows missing";
        return false;
    }
    Encoder& e = *e_;
    if (setjmp(e.errors.jump)) {
        error = "cannot write '" + path_ + "': " +
                (e.destination.error ? strerror(e.destination.error) : e.errors.message);
        return false;
    }
    // Writes out what is still buffered, through termDestination, so a full disk may show only
    // here.
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace kro_tools
