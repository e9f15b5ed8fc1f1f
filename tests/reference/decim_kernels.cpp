// The decimation kernels of the reference: what one kernel call writes from its source block,
// its ratios and its phases, position by position, with the precision each rule gives.
#include <math.h>

#include <algorithm>
#include <sstream>

#include "reference/decim_rules.h"

namespace kro_ref {
namespace decim {

double Source::at(int32_t k, int32_t c, int32_t r) const {
    const int64_t px = static_cast<int64_t>(x) + c, py = static_cast<int64_t>(y) + r;
    auto where = [&]() {
        std::ostringstream os;
        os << "source pixel (" << px << ", " << py << ") read outside the block (" << readable.x
           << ", " << readable.y << ") " << readable.width << " x " << readable.height;
        return os.str();
    };
    if (px < 0 || py < 0 || px >= image->width() || py >= image->height()) {
        if (fault && fault->empty()) *fault = where() + ", outside the image";
        return 0;
    }
    if (px < readable.x || px >= static_cast<int64_t>(readable.x) + readable.width ||
        py < readable.y || py >= static_cast<int64_t>(readable.y) + readable.height) {
        if (note && note->empty()) *note = where();
    }
    return image->value(static_cast<int32_t>(px), static_cast<int32_t>(py), channel + k);
}

void Target::put(int32_t k, int32_t i, int32_t j, double value, Store how) const {
    const int32_t px = x + i, py = y + j, c = channel + k;
    if (i < 0 || i >= columns || j < 0 || j >= rows || k < 0 || k >= channels || px < 0 ||
        py < 0 || px >= image->width() || py >= image->height()) {
        if (fault && fault->empty()) {
            std::ostringstream os;
            os << "write of destination pixel (" << px << ", " << py << ") outside its block";
            *fault = os.str();
        }
        return;
    }
    const int32_t depth = image->depth();
    if (depth == KRO_DEPTH_32F) {
        // 32F: "stores the value rounded to single precision" (a copied sample is already one).
        image->setFloat(px, py, c, static_cast<float>(value));
        return;
    }
    if (how == Store::kCopy) {
        image->setBits(px, py, c, static_cast<uint32_t>(value));
        return;
    }
    // 8U and 16U "take trunc of the value"; the cubic kernels then clamp "to 0 to 255" (0 to
    // 65535). A 1-bit result is the integer part too (0 or 1).
    const double whole = trunc(value);
    const double fraction = value - floor(value);
    // The rules leave the evaluation precision open ("results may differ in rare cases where a
    // value lies within rounding error of an integer"): such samples are noted.
    if (undecided && fraction > 0 && (fraction < 1e-7 || 1 - fraction < 1e-7)) {
        undecided->push_back(px);
        undecided->push_back(py);
        undecided->push_back(c);
    }
    const double top = depth == KRO_DEPTH_8U ? 255 : depth == KRO_DEPTH_16U ? 65535 : 1;
    double v = whole;
    if (how == Store::kClamp) v = std::min(std::max(v, 0.0), top);
    image->setBits(px, py, c, static_cast<uint32_t>(v));
}

Target Target::part(int32_t i, int32_t j, int32_t partColumns, int32_t partRows) const {
    Target t = *this;
    t.x = x + i;
    t.y = y + j;
    t.columns = partColumns;
    t.rows = partRows;
    if (image->depth() == KRO_DEPTH_1U) t.bitOffset = (bitOffset + i) % 8;
    return t;
}

namespace {

// "The integer part of a position is taken by truncation toward zero."
int32_t whole(double position) { return static_cast<int32_t>(position); }

// "A phase counts as zero when it is below 2^-126 (about 1.17549435e-38, the smallest positive
// normal single-precision value); the kernels compare against exactly this value."
bool zeroPhase(double phase) { return phase < 1.17549435e-38; }

Store interpolatedStore(const Target& dst) {
    return dst.image->depth() == KRO_DEPTH_32F ? Store::kSingle : Store::kTruncate;
}

// ---- Nearest ----------------------------------------------------------------------------

// "For each destination row (y from yPhase), r = trunc(y); for each destination column (x from
// xPhase), c = trunc(x), and the destination element becomes s(c, r)." The running positions
// "are kept in double precision, started from the single-precision phase and advanced by
// adding the single-precision ratio"; "yPhase gets the y after the last row, xPhase the x after
// the last column of the last row (0 if there was no row)".
void nearest(const Source& s, const Target& d, Walk& w) {
    double x = 0, y = w.yPhase;
    for (int32_t k = 0; k < d.channels; ++k) {
        y = w.yPhase;
        x = 0;
        for (int32_t j = 0; j < d.rows; ++j) {
            const int32_t r = whole(y);
            x = w.xPhase;
            for (int32_t i = 0; i < d.columns; ++i) {
                d.put(k, i, j, s.at(k, whole(x), r), Store::kCopy);
                x += w.xRatio;
            }
            y += w.yRatio;
        }
    }
    if (d.channels < 1) return;
    w.xPhase = static_cast<float>(d.rows > 0 ? x : 0);
    w.yPhase = static_cast<float>(y);
}

// ---- One-axis interpolation -------------------------------------------------------------

// The value at fraction t of four consecutive samples p[0..3] (the sample before, the sample at
// the integer part, and the two after): "value = (6 x p0 + t x (-2 x p-1 - 3 x p0 + 6 x p1 - p2)
// + t^2 x (3 x p-1 - 6 x p0 + 3 x p1) + t^3 x (-p-1 + 3 x p0 - 3 x p1 + p2)) x c6", where "c6
// is the single-precision value of 1/6 (slightly above 1/6); the kernels multiply by it and
// never divide by 6".
double cubicValue(const double p[4], double t) {
    const double c6 = static_cast<float>(1.0 / 6.0);
    const double t2 = t * t, t3 = t2 * t;
    return (6 * p[1] + t * (-2 * p[0] - 3 * p[1] + 6 * p[2] - p[3]) +
            t2 * (3 * p[0] - 6 * p[1] + 3 * p[2]) + t3 * (-p[0] + 3 * p[1] - 3 * p[2] + p[3])) *
           c6;
}

// "When c is not below W - 2 (the window c - 1 to c + 2 would reach column W or beyond), the
// window moves one column left: c becomes c - 1 and t becomes t + 1 ... Only one shift is made."
void edgeShift(int32_t& c, double& t, int32_t extent) {
    if (c >= extent - 2) {
        c -= 1;
        t += 1;
    }
}

enum class Taps { kLinear, kCubic };

// The x-only members: "for each destination row (y from yPhase), r = trunc(y): if xPhase is
// zero, the first destination pixel of the row is s(0, r) copied unchanged, the running x
// becomes xRatio, and the row continues with its second pixel; otherwise the running x is
// xPhase." Linear: "c = trunc(x), f = x - c, value = f x s(c + 1, r) + (1 - f) x s(c, r)".
// Cubic: c = trunc(x), t = x - c, the edge shift against W, p-1 to p2 = s(c - 1, r) to
// s(c + 2, r). "yPhase becomes the y after the last row, xPhase the x after the last pixel of
// the last row."
// The y-only members are "the mirror image": by channel, destination column (c = trunc(x) from
// xPhase), destination row; "if yPhase is zero the first destination row of the column is
// s(c, 0) copied and the running y becomes yRatio"; other elements interpolate along y at
// r = trunc(y) (the cubic ones with the edge shift against H). "At the end xPhase is the x after
// the last column and yPhase the y after the last row of the last column."
// Both are told here once, along an axis: a line is a row (x only) or a column (y only).
enum class Axis { kX, kY };

void alongAxis(Taps taps, Axis axis, const Source& s, const Target& d, Walk& w) {
    if (d.channels < 1) {
        // "If the channel limit is below 1: set both phases to 0."
        w.xPhase = w.yPhase = 0;
        return;
    }
    const bool alongX = axis == Axis::kX;
    const Store store = taps == Taps::kCubic && d.image->depth() != KRO_DEPTH_32F
                            ? Store::kClamp
                            : interpolatedStore(d);
    // Positions along the interpolated axis and across it, and the extents of both.
    const double alongPhase = alongX ? w.xPhase : w.yPhase;
    const double acrossPhase = alongX ? w.yPhase : w.xPhase;
    const float alongRatio = alongX ? w.xRatio : w.yRatio;
    const float acrossRatio = alongX ? w.yRatio : w.xRatio;
    const int32_t samples = alongX ? d.columns : d.rows, lines = alongX ? d.rows : d.columns;
    const int32_t readable = alongX ? s.columns : s.rows;
    auto at = [&](int32_t k, int32_t a, int32_t line) {
        return alongX ? s.at(k, a, line) : s.at(k, line, a);
    };
    auto put = [&](int32_t k, int32_t n, int32_t line, double v, Store how) {
        if (alongX)
            d.put(k, n, line, v, how);
        else
            d.put(k, line, n, v, how);
    };
    double a = alongPhase, across = acrossPhase;
    for (int32_t k = 0; k < d.channels; ++k) {
        across = acrossPhase;
        a = alongPhase;
        for (int32_t line = 0; line < lines; ++line) {
            const int32_t l = whole(across);
            a = alongPhase;
            int32_t n = 0;
            if (zeroPhase(alongPhase) && samples > 0) {
                put(k, 0, line, at(k, 0, l), Store::kCopy);
                a = alongRatio;
                n = 1;
            }
            for (; n < samples; ++n) {
                int32_t c = whole(a);
                double t = a - c;
                double v;
                if (taps == Taps::kLinear) {
                    v = t * at(k, c + 1, l) + (1 - t) * at(k, c, l);
                } else {
                    edgeShift(c, t, readable);
                    const double p[4] = {at(k, c - 1, l), at(k, c, l), at(k, c + 1, l),
                                         at(k, c + 2, l)};
                    v = cubicValue(p, t);
                }
                put(k, n, line, v, store);
                a += alongRatio;
            }
            across += acrossRatio;
        }
    }
    w.xPhase = static_cast<float>(alongX ? a : across);
    w.yPhase = static_cast<float>(alongX ? across : a);
}

void alongX(Taps taps, const Source& s, const Target& d, Walk& w) {
    alongAxis(taps, Axis::kX, s, d, w);
}
void alongY(Taps taps, const Source& s, const Target& d, Walk& w) {
    alongAxis(taps, Axis::kY, s, d, w);
}

// ---- Two-axis interpolation -------------------------------------------------------------

// 1. "If yPhase is zero, the first destination row is made by the x-only member of the same
// depth with the same arguments except a height limit that admits exactly one row. The
// destination start then moves down one destination row step, the height limit shrinks by one
// row step, and yPhase moves on by yRatio. If no row is left, xPhase takes the value the x-only
// member left and the kernel returns 1."
// 2. "If xPhase is zero, the first destination column of the rows that are left is made by the
// y-only member ... The destination start moves right by one pixel step, the width limit shrinks
// by one pixel step, and xPhase moves on by xRatio. If no column is left, yPhase takes the value
// the y-only member left and the kernel returns 1."
// 3. The rest: linear "value = (s(c, r) x (1 - fx) + s(c + 1, r) x fx) x (1 - fy) + (s(c, r + 1) x
// (1 - fx) + s(c + 1, r + 1) x fx) x fy"; cubic: "four horizontal values: for each of the rows
// r - 1, r, r + 1, r + 2, the one-axis value (including the multiplication by c6) ... at fraction
// tx; the horizontal values are neither truncated nor clamped; the vertical value: the one-axis
// value of the four horizontal values (row r - 1 first) at fraction ty", each position after
// its edge shift. 4. "yPhase becomes the y after the last row, xPhase the x after the last
// column of the last row."
void alongXY(Taps taps, const Source& s, const Target& d, Walk& w) {
    Target rest = d;
    double xPhase = w.xPhase, yPhase = w.yPhase;
    if (zeroPhase(yPhase) && rest.rows > 0) {
        Walk first = w;
        alongX(taps, s, rest.part(0, 0, rest.columns, 1), first);
        rest = rest.part(0, 1, rest.columns, rest.rows - 1);
        yPhase += w.yRatio;
        if (rest.rows == 0) {
            w.xPhase = first.xPhase;
            w.yPhase = static_cast<float>(yPhase);
            return;
        }
    }
    if (zeroPhase(xPhase) && rest.columns > 0) {
        Walk first = w;
        first.xPhase = xPhase;
        first.yPhase = yPhase;
        alongY(taps, s, rest.part(0, 0, 1, rest.rows), first);
        rest = rest.part(1, 0, rest.columns - 1, rest.rows);
        xPhase += w.xRatio;
        if (rest.columns == 0) {
            w.xPhase = static_cast<float>(xPhase);
            w.yPhase = first.yPhase;
            return;
        }
    }
    const Store store = taps == Taps::kCubic && d.image->depth() != KRO_DEPTH_32F
                            ? Store::kClamp
                            : interpolatedStore(d);
    double x = xPhase, y = yPhase;
    for (int32_t k = 0; k < rest.channels; ++k) {
        y = yPhase;
        x = xPhase;
        for (int32_t j = 0; j < rest.rows; ++j) {
            int32_t r = whole(y);
            double ty = y - r;
            if (taps == Taps::kCubic) edgeShift(r, ty, s.rows);
            x = xPhase;
            for (int32_t i = 0; i < rest.columns; ++i) {
                int32_t c = whole(x);
                double tx = x - c;
                double v;
                if (taps == Taps::kLinear) {
                    v = (s.at(k, c, r) * (1 - tx) + s.at(k, c + 1, r) * tx) * (1 - ty) +
                        (s.at(k, c, r + 1) * (1 - tx) + s.at(k, c + 1, r + 1) * tx) * ty;
                } else {
                    edgeShift(c, tx, s.columns);
                    double across[4];
                    for (int32_t n = 0; n < 4; ++n) {
                        const double p[4] = {s.at(k, c - 1, r - 1 + n), s.at(k, c, r - 1 + n),
                                             s.at(k, c + 1, r - 1 + n), s.at(k, c + 2, r - 1 + n)};
                        across[n] = cubicValue(p, tx);
                    }
                    v = cubicValue(across, ty);
                }
                rest.put(k, i, j, v, store);
                x += w.xRatio;
            }
            y += w.yRatio;
        }
    }
    if (rest.channels < 1) return;
    w.xPhase = static_cast<float>(x);
    w.yPhase = static_cast<float>(y);
}

// ---- Super-sampling -----------------------------------------------------------------------

// The weighted window sum, "in this order": the interior elements row by row; the top row
// (corner left x top, interior x top, corner right x top if the right weight counts); the
// bottom row likewise; the left column's interior; the right column's interior. "A boundary row
// or column whose weight is not above e is not read, with one exception: the left column's
// corner elements are always taken in steps 2 and 3 with their product weights." e = 0.0001 as
// a single-precision constant.
double windowSum(const Source& s, int32_t k, int32_t r0, int32_t r1, int32_t c0, int32_t c1,
                 double top, double bottom, double left, double right) {
    const double e = static_cast<float>(0.0001);
    auto rowInterior = [&](int32_t r) {
        double sum = 0;
        for (int32_t c = c0 + 1; c < c1; ++c) sum += s.at(k, c, r);
        return sum;
    };
    auto columnInterior = [&](int32_t c) {
        double sum = 0;
        for (int32_t r = r0 + 1; r < r1; ++r) sum += s.at(k, c, r);
        return sum;
    };
    double sum = 0;
    for (int32_t r = r0 + 1; r < r1; ++r)
        for (int32_t c = c0 + 1; c < c1; ++c) sum += s.at(k, c, r);
    if (top > e) {
        sum += left * top * s.at(k, c0, r0) + top * rowInterior(r0);
        if (right > e) sum += right * top * s.at(k, c1, r0);
    }
    if (bottom > e) {
        sum += left * bottom * s.at(k, c0, r1) + bottom * rowInterior(r1);
        if (right > e) sum += right * bottom * s.at(k, c1, r1);
    }
    if (left > e) sum += left * columnInterior(c0);
    if (right > e) sum += right * columnInterior(c1);
    return sum;
}

// The end of a window that starts at `start` (in line `first`): "y_end = y + yRatio; r1 =
// trunc(y_end). If r1 is not below H: y = H - yRatio, r0 = trunc(y), y_end = H, r1 = H" (the same
// along x against W); a window that would reach past the readable lines is moved back to end
// exactly there.
void windowEnd(double& start, int32_t& first, double& end, int32_t& last, float ratio,
               int32_t extent) {
    end = start + ratio;
    last = whole(end);
    if (last >= extent) {
        start = extent - static_cast<double>(ratio);
        first = whole(start);
        end = extent;
        last = extent;
    }
}

// Each destination pixel is the mean of the source window [x, x + xRatio) x [y, y + yRatio):
// "y_end = y + yRatio; r1 = trunc(y_end). If r1 is not below H: y = H - yRatio, r0 = trunc(y),
// y_end = H, r1 = H. top weight = 1 - (y - r0); bottom weight = y_end - r1", the same along x
// against W; consecutive windows share their boundary column (x = x_end, c0 = c1). W and H are
// the readable columns and rows, norm = 1 / (yRatio x xRatio) in double precision. 8U and 16U
// store trunc(S x norm + 0.5), 32F S x norm. "yPhase becomes the last y, xPhase the last x
// (both the ends of the last windows, as clamped)."
void super(const Source& s, const Target& d, Walk& w) {
    if (d.channels < 1) {
        w.xPhase = w.yPhase = 0;
        return;
    }
    const double norm = 1.0 / (static_cast<double>(w.yRatio) * static_cast<double>(w.xRatio));
    const bool single = d.image->depth() == KRO_DEPTH_32F;
    double x = w.xPhase, y = w.yPhase;
    for (int32_t k = 0; k < d.channels; ++k) {
        y = w.yPhase;
        int32_t r0 = whole(y);
        for (int32_t j = 0; j < d.rows; ++j) {
            double yEnd;
            int32_t r1;
            windowEnd(y, r0, yEnd, r1, w.yRatio, s.rows);
            const double top = 1 - (y - r0), bottom = yEnd - r1;
            x = w.xPhase;
            int32_t c0 = whole(x);
            for (int32_t i = 0; i < d.columns; ++i) {
                double xEnd;
                int32_t c1;
                windowEnd(x, c0, xEnd, c1, w.xRatio, s.columns);
                const double left = 1 - (x - c0), right = xEnd - c1;
                const double sum = windowSum(s, k, r0, r1, c0, c1, top, bottom, left, right);
                if (single)
                    d.put(k, i, j, sum * norm, Store::kSingle);
                else
                    d.put(k, i, j, sum * norm + 0.5, Store::kTruncate);
                x = xEnd;
                c0 = c1;
            }
            y = yEnd;
            r0 = r1;
        }
    }
    w.xPhase = static_cast<float>(x);
    w.yPhase = static_cast<float>(y);
}

// ---- 1-bit ------------------------------------------------------------------------------

// "Every destination bit is the source bit at the truncated position": per row, "source row =
// trunc(y)" with y held in double precision from yPhase; "x = s + xPhase, rounded to single
// precision; it restarts from this value on every row"; each bit is source pixel trunc(x) of
// the row, then "x = x + xRatio, rounded to single precision". "If the height limit is less
// than 8 (no row), the kernel returns 1 at once." On return "yPhase = y (rounded to single
// precision) and xPhase = the last row's final x less s".
void bitNearest(const Source& s, const Target& d, Walk& w) {
    if (d.rows < 1) return;
    double y = w.yPhase;
    float x = 0;
    for (int32_t j = 0; j < d.rows; ++j) {
        const int32_t r = whole(y);
        x = static_cast<float>(s.bitOffset + w.xPhase);
        for (int32_t i = 0; i < d.columns; ++i) {
            d.put(0, i, j, s.at(0, whole(x) - s.bitOffset, r), Store::kCopy);
            x = static_cast<float>(x + w.xRatio);
        }
        y += w.yRatio;
    }
    w.yPhase = static_cast<float>(y);
    w.xPhase = static_cast<float>(static_cast<double>(x) - s.bitOffset);
}

// A destination bit is 1 when the area-weighted mean of the source bits of its window, rounded
// half up, is 1: "The bit = trunc(norm times S + 0.5)". Set-up: "the column limit X = s + source
// width limit", "the row limit Y" (the readable rows), "norm = 1 / (xRatio times yRatio)"; rows:
// "e = y + yRatio; bottom row b = trunc(e). If b is Y or more, the window is moved inside: y =
// Y - yRatio, e = Y, b = Y, t = trunc(y)", "wT = 1 - (y - t); wB = e - b"; bits: "xe = x +
// xRatio; r = trunc(xe). If r is X or more ... x = X - xRatio, xe = X, r = X, l = trunc(x)",
// "wL = 1 - (x - l); wR = xe - r", then "x = xe and l = r". "The ratios, weights and norm are
// passed between the steps as single-precision values; the sums are formed in double precision;
// y is held in double precision; x is held in double precision within one destination byte and
// rounded to single precision between bytes."
void bitSuper(const Source& s, const Target& d, Walk& w) {
    if (d.rows < 1) return;
    const int32_t limitX = s.bitOffset + s.columns, limitY = s.rows;
    const float norm =
        static_cast<float>(1.0 / (static_cast<double>(w.xRatio) * static_cast<double>(w.yRatio)));
    const double e = static_cast<float>(0.0001);
    // A bit of the window at x-count column c.
    auto bit = [&](int32_t c, int32_t r) { return s.at(0, c - s.bitOffset, r); };
    double y = w.yPhase;
    int32_t t = whole(y);
    double x = 0;
    for (int32_t j = 0; j < d.rows; ++j) {
        double yEnd;
        int32_t b;
        windowEnd(y, t, yEnd, b, w.yRatio, limitY);
        const double wT = static_cast<float>(1 - (y - t)), wB = static_cast<float>(yEnd - b);
        x = static_cast<float>(s.bitOffset + w.xPhase);
        int32_t l = whole(x);
        for (int32_t i = 0; i < d.columns; ++i) {
            double xEnd;
            int32_t r;
            windowEnd(x, l, xEnd, r, w.xRatio, limitX);
            const double wL = static_cast<float>(1 - (x - l)), wR = static_cast<float>(xEnd - r);
            // The window sum by the table: inner block; top row inner columns, top-left,
            // top-right; bottom row likewise; left column and right column, inner rows.
            double sum = 0;
            for (int32_t rr = t + 1; rr < b; ++rr)
                for (int32_t c = l + 1; c < r; ++c) sum += bit(c, rr);
            if (wT > e) {
                for (int32_t c = l + 1; c < r; ++c) sum += wT * bit(c, t);
                sum += wL * wT * bit(l, t);
                if (wR > e) sum += wR * wT * bit(r, t);
            }
            if (wB > e) {
                for (int32_t c = l + 1; c < r; ++c) sum += wB * bit(c, b);
                sum += wL * wB * bit(l, b);
                if (wR > e) sum += wR * wB * bit(r, b);
            }
            if (wL > e)
                for (int32_t rr = t + 1; rr < b; ++rr) sum += wL * bit(l, rr);
            if (wR > e)
                for (int32_t rr = t + 1; rr < b; ++rr) sum += wR * bit(r, rr);
            d.put(0, i, j, static_cast<double>(norm) * sum + 0.5, Store::kTruncate);
            x = xEnd;
            l = r;
            // The position passes from one destination byte to the next in single precision.
            if ((d.bitOffset + i) % 8 == 7) x = static_cast<float>(x);
        }
        y = yEnd;
        t = b;
    }
    w.yPhase = static_cast<float>(y);
    w.xPhase = static_cast<float>(x - s.bitOffset);
}

}  // namespace

void runKernel(Kernel kernel, const Source& src, const Target& dst, Walk& walk) {
    switch (kernel) {
        case Kernel::kNearest: nearest(src, dst, walk); break;
        case Kernel::kLinearX: alongX(Taps::kLinear, src, dst, walk); break;
        case Kernel::kLinearY: alongY(Taps::kLinear, src, dst, walk); break;
        case Kernel::kLinear: alongXY(Taps::kLinear, src, dst, walk); break;
        case Kernel::kCubicX: alongX(Taps::kCubic, src, dst, walk); break;
        case Kernel::kCubicY: alongY(Taps::kCubic, src, dst, walk); break;
        case Kernel::kCubic: alongXY(Taps::kCubic, src, dst, walk); break;
        case Kernel::kSuper: super(src, dst, walk); break;
        case Kernel::kBitNearest: bitNearest(src, dst, walk); break;
        case Kernel::kBitSuper: bitSuper(src, dst, walk); break;
    }
}

}  // namespace decim
}  // namespace kro_ref
