/*
 * Draws line charts into an RGB pixel buffer and saves it as a PNG through libpng. writePlot sizes
 * one canvas for a grid of equal panels, drawPanel scales and paints each panel, and the canvas is
 * written out at the end. Lines, text and markers are all built from filled boxes, which in turn
 * set single clipped pixels. Later drawing covers earlier drawing, so the order of calls decides
 * what stays visible.
 */
#include "plot.h"

#include <png.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 3 x 5 glyphs, rows top to bottom, '1' for an ink pixel; lower case is drawn as upper case.
struct Glyph {
    char c;
    // Pixel k of row r is at index r * 3 + k, so each string needs 15 characters.
    const char* rows;
};
const Glyph kFont[] = {
    {'0', "111101101101111"}, {'1', "010110010010111"}, {'2', "111001111100111"},
    {'3', "111001111001111"}, {'4', "101101111001001"}, {'5', "111100111001111"},
    {'6', "111100111101111"}, {'7', "111001001001001"}, {'8', "111101111101111"},
    {'9', "111101111001111"}, {'A', "010101111101101"}, {'B', "110101110101110"},
    {'C', "011100100100011"}, {'D', "110101101101110"}, {'E', "111100110100111"},
    {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
    {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"},
    {'L', "100100100100111"}, {'M', "101111111101101"}, {'N', "110101101101101"},
    {'O', "010101101101010"}, {'P', "110101110100100"}, {'Q', "010101101110011"},
    {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
    {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"},
    {'X', "101101010101101"}, {'Y', "101101010010010"}, {'Z', "111001010100111"},
    {'.', "000000000000010"}, {'/', "001001010100100"}, {':', "000010000010000"},
    {'-', "000000111000000"}, {'(', "010100100100010"}, {')', "010001001001010"},
    {'=', "000111000111000"}, {',', "000000000010100"}, {'+', "000010111010000"},
    {'%', "101001010100101"},
};

constexpr int32_t kScale = 2;                  // font pixels per glyph pixel
// Three glyph columns plus one empty column, doubled by the scale, make 8 pixels per character.
constexpr int32_t kAdvance = 4 * kScale;       // glyph width and gap
constexpr int32_t kTextHeight = 5 * kScale;

class Canvas {
public:
    // Every byte starts at 255, which gives a white background.
    Canvas(int32_t width, int32_t height)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3, 255) {}

    void dot(int32_t x, int32_t y, uint32_t rgb) {
        // Clipping here lets the other drawing methods pass coordinates outside the canvas without
        // checks of their own.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        // Pixels are packed three bytes each, row after row: on a canvas 620 wide, pixel (2, 1)
        // starts at byte (620 + 2) * 3 = 1866.
        unsigned char* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<unsigned char>(rgb >> 16);
        p[1] = static_cast<unsigned char>(rgb >> 8);
        p[2] = static_cast<unsigned char>(rgb);
    }
    // Both corners are included, so a box from 0 to 1 covers two pixels each way.
    void box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) dot(x, y, rgb);
    }
    // A line `thick` pixels wide; dashed lines leave every other run of 10 pixels out.
    void line(double x0, double y0, double x1, double y1, uint32_t rgb, int32_t thick,
              bool dashed) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        // About one stamp is placed per pixel of length. The minimum of 1 keeps the division below
        // defined when both ends coincide.
        const int32_t steps = std::max(1, static_cast<int32_t>(length));
        for (int32_t s = 0; s <= steps; ++s) {
            // With dashes, stamps 0 to 9 are drawn, 10 to 19 left out, and so on.
            if (dashed && (s / 10) % 2 == 1) continue;
            const double t = static_cast<double>(s) / steps;
            const int32_t x = static_cast<int32_t>(std::lround(x0 + (x1 - x0) * t));
            const int32_t y = static_cast<int32_t>(std::lround(y0 + (y1 - y0) * t));
            // Thickness 3 covers offsets -1 to 1; thickness 2 covers -1 to 0, since the extra
            // pixel goes to the left and top.
            box(x - thick / 2, y - thick / 2, x + (thick - 1) / 2, y + (thick - 1) / 2, rgb);
        }
    }
    // The point (x, y) is the top left corner of the first character. A character without a glyph
    // draws nothing but still advances, so textWidth stays correct for any string.
    void text(int32_t x, int32_t y, const std::string& s, uint32_t rgb) {
        for (char c : s) {
            const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            for (const Glyph& g : kFont)
                if (g.c == upper)
                    for (int32_t r = 0; r < 5; ++r)
                        for (int32_t k = 0; k < 3; ++k)
                            if (g.rows[r * 3 + k] == '1')
                                box(x + k * kScale, y + r * kScale, x + k * kScale + kScale - 1,
                                    y + r * kScale + kScale - 1, rgb);
            x += kAdvance;
        }
    }
    // Includes the gap after the last character, so "100" counts as 24 pixels.
    static int32_t textWidth(const std::string& s) {
        return static_cast<int32_t>(s.size()) * kAdvance;
    }

    bool write(const std::string& path) const {
        FILE* file = fopen(path.c_str(), "wb");
        if (!file) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // libpng reports errors by jumping back to this setjmp, so any failure in the calls below
        // ends in this cleanup branch. It also handles structures that could not be created.
        if (!info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
            fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height_; ++y)
            png_write_row(png, const_cast<png_bytep>(&pixels_[static_cast<size_t>(y) * width_ * 3]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Closing flushes buffered data and can fail, so its result counts towards success.
        return fclose(file) == 0;
    }

private:
    int32_t width_, height_;
    std::vector<unsigned char> pixels_;
};

// A round axis end at or above `v`: 1, 2 or 5 times a power of ten.
double niceTop(double v) {
    // Data that is empty or all zero still needs an axis of non-zero height, because drawPanel
    // divides by this value; the logarithm also needs a positive input.
    if (v <= 0) return 1;
    // For 147 the power is 100; 1 * 100 is too small and 2 * 100 is enough, so the axis ends at
    // 200.
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= v) return m * power;
    return 10 * power;
}

std::string number(double v, bool tenths) {
    char text[32];
    snprintf(text, sizeof text, tenths ? "%.1f" : "%.0f", v);
    return text;
}

// These margins leave a plot area of 620 - 80 - 20 = 520 by 460 - 40 - 60 = 360 pixels. The legend
// lies below the chart height, at 18 pixels per entry.
constexpr int32_t kPanelWidth = 620, kChartHeight = 460, kLegendLine = kTextHeight + 8;
constexpr int32_t kLeft = 80, kRight = 20, kTop = 40, kBottom = 60;
constexpr uint32_t kInk = 0x202020, kGrid = 0xDDDDDD;

void drawPanel(Canvas& canvas, int32_t originX, int32_t originY, const PlotPanel& panel,
               const std::string& xLabel, const std::string& yLabel) {
    // The x axis starts at 1, so xMax does too, even without data.
    double xMax = 1, yMax = 0;
    for (const PlotSeries& s : panel.series) {
        for (double x : s.x) xMax = std::max(xMax, x);
        for (double y : s.y) yMax = std::max(yMax, y);
    }
    // The 5% headroom keeps the highest point below the top edge: a maximum of 100 becomes 105 and
    // the axis ends at 200.
    yMax = niceTop(yMax * 1.05);
    const int32_t x0 = originX + kLeft, x1 = originX + kPanelWidth - kRight;
    const int32_t y0 = originY + kChartHeight - kBottom, y1 = originY + kTop;
    // Values too small for whole-number labels get tenths.
    const bool fine = yMax <= 20;
    // Maps 1 to the left edge and xMax to the right; with xMax 8, x = 4 lies 3/7 of the way
    // across. If 1 is the only value, the divisor becomes 1 instead of 0.
    auto px = [&](double x) { return x0 + (x - 1) / (xMax > 1 ? xMax - 1 : 1) * (x1 - x0); };
    // Image rows count downwards, so larger values are subtracted from the baseline: 50 on an axis
    // to 200 lies 90 pixels above it.
    auto py = [&](double y) { return y0 - y / yMax * (y0 - y1); };

    // Grid, axes and ticks: y in five steps, x at every thread count measured.
    for (int32_t k = 0; k <= 5; ++k) {
        const double v = yMax * k / 5;
        const int32_t y = static_cast<int32_t>(std::lround(py(v)));
        canvas.line(x0, y, x1, y, kGrid, 1, false);
        const std::string label = number(v, fine);
        // Subtracting the text width right-aligns the label against the axis.
        canvas.text(x0 - 8 - Canvas::textWidth(label), y - kTextHeight / 2, label, kInk);
    }
    std::vector<double> ticks;
    for (const PlotSeries& s : panel.series) ticks.insert(ticks.end(), s.x.begin(), s.x.end());
    // unique only drops neighbouring duplicates, so the values shared between series must be
    // sorted together first.
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    for (double t : ticks) {
        const int32_t x = static_cast<int32_t>(std::lround(px(t)));
        canvas.line(x, y0, x, y0 + 5, kInk, 1, false);
        const std::string label = number(t, false);
        canvas.text(x - Canvas::textWidth(label) / 2, y0 + 10, label, kInk);
    }
    canvas.line(x0, y0, x1, y0, kInk, 2, false);
    canvas.line(x0, y0, x0, y1, kInk, 2, false);
    canvas.text(originX + (kPanelWidth - Canvas::textWidth(panel.title)) / 2, originY + 12,
                panel.title, kInk);
    canvas.text((x0 + x1 - Canvas::textWidth(xLabel)) / 2, y0 + 32, xLabel, kInk);
    canvas.text(originX + 8, y1 - 20, yLabel, kInk);

    // The lines, then the legend below the chart.
    for (const PlotSeries& s : panel.series) {
        // Writing the test as i + 1 < size avoids unsigned wrap-around for an empty series. Each
        // series needs at least as many y values as x values, since both are indexed by i.
        for (size_t i = 0; i + 1 < s.x.size(); ++i)
            canvas.line(px(s.x[i]), py(s.y[i]), px(s.x[i + 1]), py(s.y[i + 1]), s.rgb, 3, s.dashed);
        for (size_t i = 0; i < s.x.size(); ++i) {
            const int32_t x = static_cast<int32_t>(std::lround(px(s.x[i])));
            const int32_t y = static_cast<int32_t>(std::lround(py(s.y[i])));
            canvas.box(x - 3, y - 3, x + 3, y + 3, s.rgb);
        }
    }
    int32_t ly = originY + kChartHeight;
    for (const PlotSeries& s : panel.series) {
        canvas.line(x0 + 14, ly + kTextHeight / 2, x0 + 44, ly + kTextHeight / 2, s.rgb, 3,
                    s.dashed);
        canvas.text(x0 + 52, ly, s.label, kInk);
        ly += kLegendLine;
    }
}

}  // namespace

bool writePlot(const std::string& path, const std::vector<PlotPanel>& panels, int32_t columns,
               const std::string& xLabel, const std::vector<std::string>& yLabels) {
    // The longest legend sets the height of every panel, so the panels line up in the grid.
    size_t lines = 0;
    for (const PlotPanel& p : panels) lines = std::max(lines, p.series.size());
    if (columns < 1) columns = 1;
    // Rounds up: 5 panels in 2 columns need (5 + 1) / 2 = 3 rows.
    const int32_t rows = (static_cast<int32_t>(panels.size()) + columns - 1) / columns;
    const int32_t panelHeight = kChartHeight + static_cast<int32_t>(lines) * kLegendLine + 10;
    // At least one row is allocated, so an empty panel list still gives a blank image with a valid
    // height.
    Canvas canvas(kPanelWidth * columns, panelHeight * std::max(1, rows));
    for (size_t p = 0; p < panels.size(); ++p) {
        // Panels fill the grid from left to right, then down. Each grid row takes its own y label,
        // starting over when there are fewer labels than rows; yLabels must not be empty, as its
        // size is the divisor.
        const int32_t row = static_cast<int32_t>(p) / columns;
        drawPanel(canvas, static_cast<int32_t>(p) % columns * kPanelWidth, row * panelHeight,
                  panels[p], xLabel, yLabels[static_cast<size_t>(row) % yLabels.size()]);
    }
    return canvas.write(path);
}
