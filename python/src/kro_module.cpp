// The compiled core of the Python package: image headers over NumPy arrays (checked here
// through the buffer protocol), one function per resampling operation, run with the GIL
// released, tiles served from Python objects, and the thread setting of the library.
//
// Errors: each call puts the calling thread into the returning error mode with a handler that
// records the reports, clears the sticky status word, and restores the thread's previous mode,
// handler and status afterwards, so a failure never ends the interpreter and calls from
// different threads never see each other's reports. The reports come back as a list of
// (status, function, context) tuples, empty when the call succeeded.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdint.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kro.h"

namespace py = pybind11;

namespace {

struct Report {
    int32_t status;
    std::string function;
    std::string context;
};

thread_local std::vector<Report>* tReports = nullptr;

int32_t recordReport(int32_t status, const char* funcName, const char* context, const char*,
                     int32_t) {
    if (tReports) tReports->push_back({status, funcName ? funcName : "", context ? context : ""});
    return status;
}

// Returning mode and the recording handler for the length of one call on this thread.
class ErrorScope {
public:
    ErrorScope() {
        previousReports_ = tReports;
        tReports = &reports_;
        previousMode_ = kroSetErrMode(KRO_ERRMODE_RETURN);
        previousHandler_ = kroRedirectError(recordReport);
        previousStatus_ = kroGetErrStatus();
        kroSetErrStatus(KRO_STATUS_OK);  // the status word is sticky: start clean
    }
    ~ErrorScope() {
        kroSetErrStatus(previousStatus_);
        kroRedirectError(previousHandler_);
        kroSetErrMode(previousMode_);
        tReports = previousReports_;
    }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

    // The reports so far; a failure that left a status without a report of its own (not
    // expected from the library) is still a failure.
    py::list reports() const {
        py::list out;
        for (const Report& r : reports_)
            out.append(py::make_tuple(r.status, r.function, r.context));
        const int32_t status = kroGetErrStatus();
        if (status < 0 && reports_.empty()) out.append(py::make_tuple(status, "", ""));
        return out;
    }

private:
    std::vector<Report> reports_;
    std::vector<Report>* previousReports_;
    int32_t previousMode_;
    ErrorHandler previousHandler_;
    int32_t previousStatus_;
};

// --- Array layout -------------------------------------------------------------------------

constexpr int32_t kAligns[] = {32, 16, 8, 4};

// The element kind of an array's buffer: the library depth, or 0 for one it does not take.
int32_t depthOf(const py::buffer_info& info) {
    if (info.format == py::format_descriptor<uint8_t>::format()) return KRO_DEPTH_8U;
    if (info.format == py::format_descriptor<uint16_t>::format()) return KRO_DEPTH_16U;
    if (info.format == py::format_descriptor<float>::format()) return KRO_DEPTH_32F;
    return 0;
}

// What the library needs to know of a plain image given as an array: (H, W), (H, W, C), or
// (C, H, W) when planar; a 1-bit image is a 2-D uint8 array of packed rows holding bitWidth
// pixels each.
struct Geometry {
    int32_t depth = 0, channels = 1, width = 0, height = 0;
    bool planar = false;

    int64_t step(int32_t align) const {
        const int64_t bits = int64_t(width) * (planar ? 1 : channels) * depth;
        const int64_t a = 8 * int64_t(align);
        return (bits + a - 1) / a * a / 8;
    }
    int64_t bytes(int32_t align) const { return step(align) * height * (planar ? channels : 1); }
};

Geometry geometryOf(const py::buffer_info& info, bool planar, const std::optional<int32_t>& bits) {
    Geometry g;
    const int32_t depth = depthOf(info);
    if (bits) {
        if (depth != KRO_DEPTH_8U || info.ndim != 2)
            throw py::type_error("a packed 1-bit image is a 2-D uint8 array of rows");
        if (*bits < 1 || *bits > info.shape[1] * 8 || info.shape[0] < 1)
            throw py::value_error(std::to_string(info.shape[1]) + " bytes a row cannot hold " +
                                  std::to_string(*bits) + " pixels");
        g.depth = KRO_DEPTH_1U;
        g.width = *bits;
        g.height = static_cast<int32_t>(info.shape[0]);
        return g;
    }
    if (!depth)
        throw py::type_error("kro works on uint8, uint16 and float32 arrays in native byte "
                             "order, not buffer format '" + info.format + "'");
    g.depth = depth;
    std::vector<py::ssize_t> s = info.shape;
    if (info.ndim == 2) {
        g.height = static_cast<int32_t>(s[0]);
        g.width = static_cast<int32_t>(s[1]);
    } else if (info.ndim == 3) {
        const py::ssize_t c = planar ? s[0] : s[2];
        if (c < 1 || c > 4)
            throw py::value_error("images have 1 to 4 channels, this one has " +
                                  std::to_string(c));
        g.channels = static_cast<int32_t>(c);
        g.planar = planar;
        g.height = static_cast<int32_t>(planar ? s[1] : s[0]);
        g.width = static_cast<int32_t>(planar ? s[2] : s[1]);
    } else {
        throw py::value_error("images are 2-D (gray) or 3-D arrays, not " +
                              std::to_string(info.ndim) + "-D");
    }
    for (py::ssize_t n : s)
        if (n < 1) throw py::value_error("an image array has no pixels");
    for (py::ssize_t n : s)
        if (n > INT32_MAX) throw py::value_error("an image side does not fit 32 bits");
    return g;
}

// The strides an array has when it lies in the library's rows of `step` bytes.
std::vector<py::ssize_t> libraryStrides(const Geometry& g, const py::buffer_info& info,
                                        int64_t step) {
    if (g.depth == KRO_DEPTH_1U) return {step, 1};
    const py::ssize_t e = info.itemsize;
    if (info.ndim == 2) return {step, e};
    if (g.planar) return {step * g.height, step, e};
    return {step, g.channels * e, e};
}

// Last byte address + 1 of the memory an array's outermost NumPy owner spans: the library
// reads whole rows, the padding of the last one too, which a view may not cover itself.
uintptr_t ownerEnd(const py::array& array) {
    py::object owner = array;
    py::object base = array.base();
    while (py::isinstance<py::array>(base)) {
        owner = base;
        base = owner.attr("base");
    }
    py::buffer_info info = py::reinterpret_borrow<py::array>(owner).request();
    uintptr_t end = reinterpret_cast<uintptr_t>(info.ptr) + info.itemsize;
    for (py::ssize_t d = 0; d < info.ndim; ++d)
        if (info.shape[d] > 0 && info.strides[d] > 0)
            end += uintptr_t(info.shape[d] - 1) * uintptr_t(info.strides[d]);
    return end;
}

// The alignment with which the library can use the array's memory as it is, or none.
std::optional<int32_t> inPlaceAlign(const py::array& array, const Geometry& g) {
    py::buffer_info info = array.request();
    const uintptr_t address = reinterpret_cast<uintptr_t>(info.ptr);
    const uintptr_t end = ownerEnd(array);
    for (int32_t align : kAligns) {
        if (address % align) continue;
        const int64_t step = g.step(align);
        std::vector<py::ssize_t> wanted = libraryStrides(g, info, step);
        bool same = true;
        for (py::ssize_t d = 0; d < info.ndim; ++d)  // strides along axes of 1 do not matter
            same = same && (info.shape[d] == 1 || info.strides[d] == wanted[d]);
        if (same && address + uintptr_t(g.bytes(align)) <= end) return align;
    }
    return std::nullopt;
}

std::optional<int32_t> layoutAlign(const py::array& array, bool planar,
                                   std::optional<int32_t> bits) {
    py::buffer_info info = array.request();
    if (!bits && depthOf(info) == 0) return std::nullopt;  // byte-swapped or another kind
    return inPlaceAlign(array, geometryOf(info, planar, bits));
}

// --- Images ---------------------------------------------------------------------------------

// A tiled image whose tiles a Python object serves: _obtain(column, row, write) returns a uint8
// buffer laid out as the library expects a tile; _release(column, row, written, buffer) takes
// it back. The buffers are held here between obtain and give-back.
struct TileSource {
    py::object server;
    std::map<std::pair<int32_t, int32_t>, std::pair<py::array, int32_t>> held;
    std::unique_ptr<py::error_already_set> error;

    void remember(py::error_already_set& e) {
        if (!error) error.reset(new py::error_already_set(std::move(e)));
    }
    // No C++ exception may cross the library's frames: any other one becomes a RuntimeError.
    void remember(const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        py::error_already_set pending;
        remember(pending);
    }
};

void serveTile(ImageHeader* image, int32_t column, int32_t row, int32_t mode) {
    TileSource* source = static_cast<TileSource*>(image->imageId);
    py::gil_scoped_acquire gil;
    const std::pair<int32_t, int32_t> key(column, row);
    if (mode == KRO_TILE_RELEASE) {
        auto it = source->held.find(key);
        if (it == source->held.end()) return;
        if (!source->error) {
            try {
                source->server.attr("_release")(column, row, it->second.second == KRO_TILE_WRITE,
                                                it->second.first);
            } catch (py::error_already_set& e) {
                source->remember(e);
            } catch (const std::exception& e) {
                source->remember(e);
            }
        }
        source->held.erase(it);
        return;
    }
    image->tileInfo->tileData = nullptr;
    // After a failure in Python no further tile is handed out: the library ends the operation.
    if (source->error) return;
    try {
        py::array buffer = source->server.attr("_obtain")(column, row, mode == KRO_TILE_WRITE);
        unsigned char* data = static_cast<unsigned char*>(buffer.mutable_data());
        source->held[key] = std::make_pair(buffer, mode);
        image->tileInfo->tileData = data;
    } catch (py::error_already_set& e) {
        source->remember(e);
    } catch (const std::exception& e) {
        source->remember(e);
    }
}

std::unique_ptr<ImageRoi> roiOf(const py::object& roi) {
    if (roi.is_none()) return nullptr;
    auto r = roi.cast<std::vector<int32_t>>();
    if (r.size() != 5) throw py::value_error("a region is (coi, x, y, width, height)");
    return std::unique_ptr<ImageRoi>(new ImageRoi{r[0], r[1], r[2], r[3], r[4]});
}

// One image of a call: a plain array the library reads or writes in place, or a tiled image;
// with its region (coi, x, y, w, h) and mask. The header is made for each call, inside the
// call's error scope, and released after it.
class Image {
public:
    static std::shared_ptr<Image> plain(const py::array& array, bool planar,
                                        std::optional<int32_t> bits, bool output,
                                        const py::object& roi,
                                        std::shared_ptr<Image> mask) {
        std::shared_ptr<Image> image(new Image);
        py::buffer_info info = array.request();
        image->geometry_ = geometryOf(info, planar, bits);
        if (output && info.readonly) throw py::value_error("out is read-only");
        std::optional<int32_t> align = inPlaceAlign(array, image->geometry_);
        if (!align)
            throw py::value_error("the array's rows are not laid out as the library's rows "
                                  "(the package copies such arrays before the call)");
        image->align_ = *align;
        image->array_ = array;
        image->data_ = static_cast<unsigned char*>(info.ptr);
        image->roi_ = roiOf(roi);
        image->setMask(std::move(mask));
        return image;
    }

    static std::shared_ptr<Image> tiled(const py::object& server, int32_t depth, int32_t channels,
                                        bool planar, int32_t width, int32_t height,
                                        int32_t tileWidth, int32_t tileHeight,
                                        const py::object& roi, std::shared_ptr<Image> mask) {
        std::shared_ptr<Image> image(new Image);
        image->geometry_ = Geometry{depth, channels, width, height, planar};
        image->align_ = 32;
        image->tiles_.reset(new TileSource);
        image->tiles_->server = server;
        image->tileWidth_ = tileWidth;
        image->tileHeight_ = tileHeight;
        image->roi_ = roiOf(roi);
        image->setMask(std::move(mask));
        return image;
    }

    ~Image() { release(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int32_t align() const { return align_; }

    // Makes the header (through the library's own checks); null after a reported failure.
    ImageHeader* header() {
        if (header_) return header_;
        ImageHeader* mask = mask_ ? mask_->header() : nullptr;
        if (mask_ && !mask) return nullptr;
        if (tiles_) {
            tiles_->held.clear();
            tiles_->error.reset();
            kroSetTileInfo(&tileInfo_, serveTile, 0, tileWidth_, tileHeight_);
        }
        const Geometry& g = geometry_;
        header_ = kroCreateImageHeader(g.channels, 0, g.depth, "GRAY", "GRAY", g.planar ? 1 : 0,
                                       KRO_ORIGIN_TL, align_, g.width, g.height, roi_.get(), mask,
                                       tiles_.get(), tiles_ ? &tileInfo_ : nullptr);
        if (header_ && !tiles_) {
            if (header_->widthStep != g.step(align_))
                throw std::logic_error("kro: row step of an array differs from its header's");
            header_->imageData = data_;
        }
        return header_;
    }

    // After a call: drops tile buffers the library did not give back (only on a failure
    // path), releases the headers, and raises the first Python exception a tile callback of
    // this image or its mask met.
    void finish() {
        release();
        if (tiles_) {
            tiles_->held.clear();
            if (tiles_->error) {
                py::error_already_set e = *tiles_->error;
                tiles_->error.reset();
                throw e;
            }
        }
    }

private:
    Image() = default;

    void setMask(std::shared_ptr<Image> mask) {
        if (mask && (mask->tiles_ || mask->geometry_.depth != KRO_DEPTH_1U))
            throw py::type_error("a mask is a plain 1-bit image");
        mask_ = std::move(mask);
    }
    void release() {
        if (header_) {
            // The region, mask and tile record belong to this object, not to the header.
            header_->roi = nullptr;
            header_->maskRoi = nullptr;
            header_->tileInfo = nullptr;
            kroDeallocate(header_, KRO_FREE_HEADER);
            header_ = nullptr;
        }
        if (mask_) mask_->release();
    }

    Geometry geometry_;
    int32_t align_ = 32;
    py::array array_;  // keeps the pixels alive while the image exists
    unsigned char* data_ = nullptr;
    std::unique_ptr<ImageRoi> roi_;
    std::shared_ptr<Image> mask_;
    std::unique_ptr<TileSource> tiles_;
    int32_t tileWidth_ = 0, tileHeight_ = 0;
    TileInfo tileInfo_{};
    ImageHeader* header_ = nullptr;
};

// --- Operations -----------------------------------------------------------------------------

using Operation = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                           int32_t);
using WindowOperation = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, const KroWindow*);
using WindowSource = int32_t (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, const KroWindow*, KroRect*);

// The factors of a call: (xDst, xSrc) across and (yDst, ySrc) down.
using Ratio = std::pair<int32_t, int32_t>;

// Runs `work(src header, dst header)` with both headers made inside one error scope and the
// GIL released; returns the call's reports.
template <class Work>
py::list call(Image& src, Image& dst, Work work) {
    py::list reports;
    {
        ErrorScope scope;
        ImageHeader* s = src.header();
        ImageHeader* d = s ? dst.header() : nullptr;
        if (s && d) {
            py::gil_scoped_release nogil;
            work(s, d);
        }
        reports = scope.reports();
    }
    src.finish();
    dst.finish();
    return reports;
}

template <Operation op>
py::list run(Image& src, Image& dst, Ratio x, Ratio y, int32_t method) {
    return call(src, dst, [&](ImageHeader* s, ImageHeader* d) {
        op(s, d, x.first, x.second, y.first, y.second, method);
    });
}

// A window (x0, y0, x1, y1) and the parts (x, y, whole width, whole height) or None.
struct WindowArgs {
    KroWindow window{};
    KroImagePart srcPart{}, dstPart{};

    WindowArgs(const std::vector<int32_t>& w, const std::optional<std::vector<int32_t>>& src,
               const std::optional<std::vector<int32_t>>& dst) {
        if (w.size() != 4) throw py::value_error("a window is (x0, y0, x1, y1)");
        window = KroWindow{w[0], w[1], w[2], w[3], nullptr, nullptr};
        if (src) window.srcPart = take(*src, &srcPart);
        if (dst) window.dstPart = take(*dst, &dstPart);
    }
    static const KroImagePart* take(const std::vector<int32_t>& v, KroImagePart* part) {
        if (v.size() != 4) throw py::value_error("a part is (x, y, whole width, whole height)");
        *part = KroImagePart{v[0], v[1], v[2], v[3]};
        return part;
    }
};

using Part = std::optional<std::vector<int32_t>>;

template <WindowOperation op>
py::list runWindow(Image& src, Image& dst, Ratio x, Ratio y, int32_t method,
                   const std::vector<int32_t>& window, const Part& srcPart, const Part& dstPart) {
    WindowArgs args(window, srcPart, dstPart);
    return call(src, dst, [&](ImageHeader* s, ImageHeader* d) {
        op(s, d, x.first, x.second, y.first, y.second, method, &args.window);
    });
}

// The source rectangle (x, y, width, height) a window reads: (reports, rect or None).
template <WindowSource source>
py::tuple windowSource(Image& src, Image& dst, Ratio x, Ratio y, int32_t method,
                       const std::vector<int32_t>& window, const Part& srcPart,
                       const Part& dstPart) {
    WindowArgs args(window, srcPart, dstPart);
    KroRect rect{0, 0, 0, 0};
    int32_t found = 0;
    py::list reports = call(src, dst, [&](ImageHeader* s, ImageHeader* d) {
        found = source(s, d, x.first, x.second, y.first, y.second, method, &args.window, &rect);
    });
    py::object where = py::none();
    if (found) where = py::make_tuple(rect.x, rect.y, rect.width, rect.height);
    return py::make_tuple(reports, where);
}

template <Operation op, WindowOperation window, WindowSource source>
void defineOperation(py::module_& m, const char* name, const char* doc) {
    const std::string n(name);
    m.def(name, &run<op>, py::arg("src"), py::arg("dst"), py::arg("x"), py::arg("y"),
          py::arg("method"), doc);
    m.def((n + "_window").c_str(), &runWindow<window>, py::arg("src"), py::arg("dst"),
          py::arg("x"), py::arg("y"), py::arg("method"), py::arg("window"), py::arg("src_part"),
          py::arg("dst_part"),
          "One destination window (x0, y0, x1, y1) of the operation; returns the reports.");
    m.def((n + "_window_source").c_str(), &windowSource<source>, py::arg("src"),
          py::arg("dst"), py::arg("x"), py::arg("y"), py::arg("method"), py::arg("window"),
          py::arg("src_part"), py::arg("dst_part"),
          "The source rectangle (x, y, width, height) a window reads: (reports, rect or None).");
}

// The thread setting, inside an error scope (a refused setting is a report, not an exit).
py::list setNumThreads(int32_t n) {
    ErrorScope scope;
    kroSetNumThreads(n);
    return scope.reports();
}

}  // namespace

PYBIND11_MODULE(_kro, m) {
    m.doc() = "Compiled core of kro: image headers over NumPy arrays and the resampling calls.";
    py::class_<Image, std::shared_ptr<Image>>(m, "Image",
                                              "One image of a call, as the library sees it.")
        .def_static("plain", &Image::plain, py::arg("array"), py::arg("planar"),
                    py::arg("bits"), py::arg("output"), py::arg("roi"), py::arg("mask"),
                    "An array the library uses in place (bits: the pixel width of packed 1-bit "
                    "rows, else None).")
        .def_static("tiled", &Image::tiled, py::arg("server"), py::arg("depth"),
                    py::arg("channels"), py::arg("planar"), py::arg("width"), py::arg("height"),
                    py::arg("tile_width"), py::arg("tile_height"), py::arg("roi"),
                    py::arg("mask"))
        .def_property_readonly("align", &Image::align);
    m.def("layout_align", &layoutAlign, py::arg("array"), py::arg("planar"), py::arg("bits"),
          "The alignment with which the library uses the array in place, or None.");
    defineOperation<kroZoom, kroZoomWindow, kroZoomWindowSource>(
        m, "zoom", "kroZoom of src into dst; x and y are (dst, src) factors. Returns the reports.");
    defineOperation<kroDecimate, kroDecimateWindow, kroDecimateWindowSource>(
        m, "decimate", "kroDecimate of src into dst; x and y as for zoom. Returns the reports.");
    defineOperation<kroResize, kroResizeWindow, kroResizeWindowSource>(
        m, "resize", "kroResize of src into dst; x and y as for zoom. Returns the reports.");
    m.def("set_num_threads", &setNumThreads, py::arg("n"),
          "The library's process-wide thread setting; returns the reports.");
    m.def("get_num_threads", &kroGetNumThreads);
    m.def("status_message", [](int32_t status) { return std::string(kroStatusMessage(status)); },
          py::arg("status"));
    m.def("error_mode", [] { return kroGetErrMode(); },
          "The calling thread's error mode (each call restores it after its own).");
    m.attr("INTER_NN") = KRO_INTER_NN;
    m.attr("INTER_LINEAR") = KRO_INTER_LINEAR;
    m.attr("INTER_CUBIC") = KRO_INTER_CUBIC;
    m.attr("INTER_SUPER") = KRO_INTER_SUPER;
    m.attr("INTER_LANCZOS") = KRO_INTER_LANCZOS;
    m.attr("DEPTH_1U") = KRO_DEPTH_1U;
    m.attr("DEPTH_8U") = KRO_DEPTH_8U;
    m.attr("DEPTH_16U") = KRO_DEPTH_16U;
    m.attr("DEPTH_32F") = KRO_DEPTH_32F;
}
