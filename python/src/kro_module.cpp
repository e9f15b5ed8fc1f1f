// The compiled core of the Python package: builds image headers over buffers that the Python
// layer has laid out, runs one resampling operation with the GIL released, serves tiles from
// Python objects, and returns every failure the library reported during the call.
//
// Errors: each call puts the calling thread into the returning error mode with a handler that
// records the reports, clears the sticky status word, and restores the thread's previous mode,
// handler and status afterwards, so a failure never ends the interpreter and calls from
// different threads never see each other's reports.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdint.h>

#include <exception>
#include <map>
#include <memory>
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
    const std::vector<Report>& reports() const { return reports_; }

private:
    std::vector<Report> reports_;
    std::vector<Report>* previousReports_;
    int32_t previousMode_;
    ErrorHandler previousHandler_;
    int32_t previousStatus_;
};

int32_t intField(const py::dict& d, const char* key) { return d[key].cast<int32_t>(); }

// A tiled image whose tiles a Python object serves: obtain(column, row, write) returns a uint8
// buffer laid out as the library expects a tile; release(column, row, write, buffer) takes it
// back. The buffers are held here between obtain and give-back.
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

// One image of a call, described by a dict that the Python layer fills:
//   channels, depth, order, width, height, align; roi (coi, x, y, w, h) or None;
//   plain images: data (address of the first byte), width_step;
//   tiled images: tiles (the serving object), tile_width, tile_height;
//   mask: a dict of the same kind (plain, 1-bit) or None.
class Image {
public:
    explicit Image(const py::dict& d) {
        channels_ = intField(d, "channels");
        depth_ = intField(d, "depth");
        order_ = intField(d, "order");
        align_ = intField(d, "align");
        width_ = intField(d, "width");
        height_ = intField(d, "height");
        if (!d["roi"].is_none()) {
            auto r = d["roi"].cast<std::vector<int32_t>>();
            if (r.size() != 5) throw py::value_error("roi needs five fields");
            roi_.reset(new ImageRoi{r[0], r[1], r[2], r[3], r[4]});
        }
        if (!d["mask"].is_none()) mask_.reset(new Image(d["mask"].cast<py::dict>()));
        if (d.contains("tiles") && !d["tiles"].is_none()) {
            tiles_.reset(new TileSource);
            tiles_->server = d["tiles"];
            kroSetTileInfo(&tileInfo_, serveTile, 0, intField(d, "tile_width"),
                           intField(d, "tile_height"));
        } else {
            data_ = reinterpret_cast<unsigned char*>(d["data"].cast<uintptr_t>());
            widthStep_ = intField(d, "width_step");
        }
    }
    ~Image() {
        if (header_) {
            header_->roi = nullptr;
            header_->maskRoi = nullptr;
            header_->tileInfo = nullptr;
            kroDeallocate(header_, KRO_FREE_HEADER);
        }
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Makes the header (through the library's own checks, inside the caller's error scope).
    ImageHeader* header() {
        if (header_) return header_;
        ImageHeader* mask = mask_ ? mask_->header() : nullptr;
        if (mask_ && !mask) return nullptr;
        header_ = kroCreateImageHeader(channels_, 0, depth_, "GRAY", "GRAY", order_, KRO_ORIGIN_TL,
                                       align_, width_, height_, roi_.get(), mask, tiles_.get(),
                                       tiles_ ? &tileInfo_ : nullptr);
        if (!header_) return nullptr;
        if (!tiles_) {
            if (header_->widthStep != widthStep_)
                throw std::logic_error("kro: row step of a buffer differs from its header's");
            header_->imageData = data_;
        }
        return header_;
    }

    // Raises the first Python exception a tile callback of this image or its mask met.
    void raisePending() {
        if (tiles_ && tiles_->error) {
            py::error_already_set e = *tiles_->error;
            tiles_->error.reset();
            throw e;
        }
    }
    // Drops tile buffers the library did not give back (only on a failure path).
    void dropTiles() {
        if (tiles_) tiles_->held.clear();
    }

private:
    int32_t channels_, depth_, order_, align_, width_, height_;
    int32_t widthStep_ = 0;
    std::unique_ptr<ImageRoi> roi_;
    std::unique_ptr<Image> mask_;
    std::unique_ptr<TileSource> tiles_;
    TileInfo tileInfo_{};
    unsigned char* data_ = nullptr;  // the Python layer keeps the memory alive
    ImageHeader* header_ = nullptr;
};

// The reports of a call as (status, function, context) tuples. A failure that left a status
// without a report of its own (not expected from the library) is still a failure.
py::list reportList(const std::vector<Report>& reports, int32_t status) {
    py::list out;
    for (const Report& r : reports) out.append(py::make_tuple(r.status, r.function, r.context));
    if (status < 0 && reports.empty()) out.append(py::make_tuple(status, "", ""));
    return out;
}

using Operation = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                           int32_t);

// Runs one operation; returns the list of reports (status, function, context) of the call,
// empty when it succeeded.
py::list run(const std::string& name, const py::dict& srcSpec, const py::dict& dstSpec,
             int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t method) {
    Operation op = name == "zoom"       ? kroZoom
                   : name == "decimate" ? kroDecimate
                   : name == "resize"   ? kroResize
                                        : nullptr;
    if (!op) throw py::value_error("unknown operation " + name);
    Image src(srcSpec);
    Image dst(dstSpec);
    std::vector<Report> reports;
    int32_t status;
    {
        ErrorScope scope;
        ImageHeader* s = src.header();
        ImageHeader* d = s ? dst.header() : nullptr;
        if (s && d) {
            py::gil_scoped_release nogil;
            op(s, d, xDst, xSrc, yDst, ySrc, method);
        }
        status = kroGetErrStatus();
        reports = scope.reports();
    }
    src.dropTiles();
    dst.dropTiles();
    src.raisePending();
    dst.raisePending();
    return reportList(reports, status);
}

using WindowOperation = void (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, const KroWindow*);
using WindowSource = int32_t (*)(ImageHeader*, ImageHeader*, int32_t, int32_t, int32_t, int32_t,
                                 int32_t, const KroWindow*, KroRect*);

// A window (x0, y0, x1, y1) and the parts (x, y, whole width, whole height) or None.
struct WindowArgs {
    KroWindow window{};
    KroImagePart srcPart{}, dstPart{};

    WindowArgs(const std::vector<int32_t>& w, const py::object& src, const py::object& dst) {
        if (w.size() != 4) throw py::value_error("a window is (x0, y0, x1, y1)");
        window = KroWindow{w[0], w[1], w[2], w[3], nullptr, nullptr};
        if (!src.is_none()) window.srcPart = take(src, &srcPart);
        if (!dst.is_none()) window.dstPart = take(dst, &dstPart);
    }
    static const KroImagePart* take(const py::object& o, KroImagePart* part) {
        auto v = o.cast<std::vector<int32_t>>();
        if (v.size() != 4) throw py::value_error("a part is (x, y, whole width, whole height)");
        *part = KroImagePart{v[0], v[1], v[2], v[3]};
        return part;
    }
};

// The window call, or with `measure` its companion. Returns (reports, found, (x, y, w, h)).
py::tuple runWindow(const std::string& name, const py::dict& srcSpec, const py::dict& dstSpec,
                    int32_t xDst, int32_t xSrc, int32_t yDst, int32_t ySrc, int32_t method,
                    const std::vector<int32_t>& window, const py::object& srcPart,
                    const py::object& dstPart, bool measure) {
    WindowOperation op = name == "zoom"       ? kroZoomWindow
                         : name == "decimate" ? kroDecimateWindow
                         : name == "resize"   ? kroResizeWindow
                                              : nullptr;
    WindowSource source = name == "zoom"       ? kroZoomWindowSource
                          : name == "decimate" ? kroDecimateWindowSource
                                               : kroResizeWindowSource;
    if (!op) throw py::value_error("unknown operation " + name);
    WindowArgs args(window, srcPart, dstPart);
    Image src(srcSpec);
    Image dst(dstSpec);
    std::vector<Report> reports;
    int32_t status, found = 0;
    KroRect rect{0, 0, 0, 0};
    {
        ErrorScope scope;
        ImageHeader* s = src.header();
        ImageHeader* d = s ? dst.header() : nullptr;
        if (s && d) {
            py::gil_scoped_release nogil;
            if (measure)
                found = source(s, d, xDst, xSrc, yDst, ySrc, method, &args.window, &rect);
            else
                op(s, d, xDst, xSrc, yDst, ySrc, method, &args.window);
        }
        status = kroGetErrStatus();
        reports = scope.reports();
    }
    return py::make_tuple(reportList(reports, status), found,
                          py::make_tuple(rect.x, rect.y, rect.width, rect.height));
}

}  // namespace

PYBIND11_MODULE(_kro, m) {
    m.doc() = "Compiled core of kro: image headers over NumPy buffers and the resampling calls.";
    m.def("run", &run, py::arg("operation"), py::arg("src"), py::arg("dst"), py::arg("x_dst"),
          py::arg("x_src"), py::arg("y_dst"), py::arg("y_src"), py::arg("method"));
    m.def("run_window", &runWindow, py::arg("operation"), py::arg("src"), py::arg("dst"),
          py::arg("x_dst"), py::arg("x_src"), py::arg("y_dst"), py::arg("y_src"),
          py::arg("method"), py::arg("window"), py::arg("src_part"), py::arg("dst_part"),
          py::arg("measure"),
          "One destination window of an operation, or with measure=True the source rectangle "
          "it reads; returns (reports, found, (x, y, width, height)).");
    m.def("status_message", [](int32_t status) { return std::string(kroStatusMessage(status)); },
          py::arg("status"));
    m.def("error_mode", [] { return kroGetErrMode(); },
          "The calling thread's error mode (each call restores it after its own).");
    m.attr("INTER_NN") = KRO_INTER_NN;
    m.attr("INTER_LINEAR") = KRO_INTER_LINEAR;
    m.attr("INTER_CUBIC") = KRO_INTER_CUBIC;
    m.attr("INTER_SUPER") = KRO_INTER_SUPER;
    m.attr("DEPTH_1U") = KRO_DEPTH_1U;
    m.attr("DEPTH_8U") = KRO_DEPTH_8U;
    m.attr("DEPTH_16U") = KRO_DEPTH_16U;
    m.attr("DEPTH_32F") = KRO_DEPTH_32F;
}
