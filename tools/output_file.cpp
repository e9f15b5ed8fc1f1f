// Output writers by format.
#include "output_file.h"

#include <unistd.h>

#include "jpeg_file.h"
#include "row_writer.h"
#include "tiff_file.h"
#include "webp_file.h"

namespace kro_tools {

// Turns a description of the output image into an opened writer, so the code that produces pixels
// needs only the ChunkSink interface. The format alone picks the writer. A TIFF gets its geometry,
// planes and options bundled in one layout, while the other formats get the stream, the band
// height and the progress bar directly.
TiffLayout tiffLayout(const OutputImage& image, const TiffOptions& options) {
    TiffLayout layout;
    layout.width = image.width;
    layout.height = image.height;
    layout.channels = image.channels;
    layout.sample = image.sample;
    layout.planes = image.planes;
    layout.options = options;
    return layout;
}

// Each writer is opened before it is returned, so the caller never holds one whose open failed: on
// failure the unique_ptr destroys it and `error` has been handed to its open. `bandRows` and
// `progress` play no part for TIFF.
std::unique_ptr<ChunkSink> openOutput(FILE* file, const std::string& path,
                                      const OutputImage& image, const Metadata& meta,
                                      const OutputOptions& options, int32_t bandRows,
                                      Progress* progress, std::string& error) {
    switch (image.format) {
        case FileFormat::Tiff: {
            const TiffLayout layout = tiffLayout(image, options.tiff);
            std::unique_ptr<TiffWriter> writer(new TiffWriter);
            // libtiff closes the descriptor it is given: a copy of the file's own.
            if (!writer->open(dup(fileno(file)), path, layout, meta, error)) return nullptr;
            return writer;
        }
        case FileFormat::Jpeg: {
            std::unique_ptr<JpegWriter> writer(new JpegWriter);
            if (!writer->open(file, path, image.width, image.height, image.channels, image.sample,
                              meta, bandRows, options.quality, progress, error))
                return nullptr;
            return writer;
        }
        case FileFormat::Webp: {
            std::unique_ptr<WebpWriter> writer(new WebpWriter);
            WebpOptions webp;
            webp.quality = options.quality;
            webp.lossless = options.lossless;
            if (!writer->open(file, path, image.width, image.height, image.channels, meta,
                              bandRows, webp, progress, error))
                return nullptr;
            return writer;
        }
        // Takes every remaining format, FileFormat::Unknown included, so the format is passed on
        // to the writer. The PNG level is set whatever the format is.
        default: {
            std::unique_ptr<RowWriter> writer(new RowWriter);
            writer->setPngLevel(options.pngLevel);
            if (!writer->open(file, path, image.format, image.width, image.height,
                              image.channels, image.sample, meta, bandRows, progress, error))
                return nullptr;
            return writer;
        }
    }
}

}  // namespace kro_tools
