// Layout and drawing of the contact sheet.
#include "contact_sheet.h"

#include <algorithm>

#include "font.h"

namespace kro_tools {
namespace {

// Builds the sheet in two passes. The first turns each tile into a Cell, which holds the final
// label, the scaled 8-bit RGB pixels and the space both need, and adds up the sheet's width and
// height. The second draws the cells onto a sheet of that size, stepping by the same margins and
// gaps, so a spacing changed in one pass must change in the other. Conversion to RGB comes before
// scaling, which lets rescale assume three channels.
constexpr int32_t kMargin = 16, kGap = 16, kLabelScale = 2, kLabelGap = 6;
constexpr int32_t kSmall = 100, kLarge = 400;
const uint16_t kBackground[3] = {44, 44, 48};
const uint16_t kLabelColor[3] = {235, 235, 235};

// A picture as 8-bit RGB: gray spread to three channels, 1-bit to 0/255, 16-bit to its high
// byte, alpha composited over a checkerboard.
Picture toRgb8(const Picture& p) {
    Picture rgb(p.width, p.height, 3, 8);
    const bool alpha = p.channels == 2 || p.channels == 4;
    const int32_t colors = alpha ? p.channels - 1 : p.channels;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            auto eight = [&](int32_t c) {
                const uint32_t v = p.at(x, y, c);
                // The division rounds to nearest: 65535 gives 255, and 255 gives 1.
                return p.bits == 1 ? (v ? 255u : 0u) : p.bits == 16 ? (v + 128) / 257 : v;
            };
            const uint32_t a = alpha ? eight(p.channels - 1) : 255;
            const uint32_t board = ((x / 8 + y / 8) % 2) ? 200 : 150;
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = eight(colors == 1 ? 0 : c);
                // The added 127 rounds the blend. With v 200, a 128 and board 150 the sum is
                // 44777, which gives 175; with a 255 the result is v itself.
                rgb.at(x, y, c) = uint16_t((v * a + board * (255 - a) + 127) / 255);
            }
        }
    return rgb;
}

// Enlarges by pixel repetition (factor > 0) or reduces by averaging blocks (factor < 0).
Picture rescale(const Picture& p, int32_t factor) {
    if (factor > 1) {
        Picture big(p.width * factor, p.height * factor, 3, 8);
        for (int32_t y = 0; y < big.height; ++y)
            for (int32_t x = 0; x < big.width; ++x)
                for (int32_t c = 0; c < 3; ++c) big.at(x, y, c) = p.at(x / factor, y / factor, c);
        return big;
    }
    const int32_t n = -factor;
    // Factors 1, 0 and -1 all end here and leave the picture at its size.
    if (n <= 1) return p;
    // At least one pixel stays on each side: 1000x2 reduced by 3 becomes 333x1. Columns or rows
    // left over after the last full block are dropped.
    Picture small(std::max(1, p.width / n), std::max(1, p.height / n), 3, 8);
    for (int32_t y = 0; y < small.height; ++y)
        for (int32_t x = 0; x < small.width; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                uint32_t sum = 0, count = 0;
                for (int32_t dy = 0; dy < n && y * n + dy < p.height; ++dy)
                    for (int32_t dx = 0; dx < n && x * n + dx < p.width; ++dx, ++count)
                        sum += p.at(x * n + dx, y * n + dy, c);
                small.at(x, y, c) = uint16_t((sum + count / 2) / count);
            }
    return small;
}

struct Cell {
    std::string label;
    Picture shown;
    int32_t width, height;
};

Cell makeCell(const SheetTile& tile) {
    const int32_t side = std::max(tile.picture.width, tile.picture.height);
    int32_t factor = 1;
    std::string note;
    if (side < kSmall) {
        factor = 2;
        note = "\n(SHOWN x2)";
    } else if (side > kLarge) {
        // Rounds the divisor up so that the longer side ends at 400 or less: 401 and 800 give 2,
        // 801 gives 3.
        factor = -((side + kLarge - 1) / kLarge);
        note = "\n(SHOWN 1/" + std::to_string(-factor) + ")";
    }
    Cell cell{tile.label + note, rescale(toRgb8(tile.picture), factor), 0, 0};
    int32_t lines = 1;
    for (char ch : cell.label) lines += ch == '\n';
    const int32_t labelHeight = lines * (kGlyphHeight + 3) * kLabelScale;
    cell.width = std::max(cell.shown.width, textWidth(cell.label, kLabelScale));
    cell.height = labelHeight + kLabelGap + cell.shown.height;
    return cell;
}

}  // namespace

Picture makeContactSheet(const std::string& title,
                         const std::vector<std::vector<SheetTile>>& rows) {
    std::vector<std::vector<Cell>> cells;
    const int32_t titleHeight = (kGlyphHeight + 3) * 3;
    int32_t width = kMargin * 2 + textWidth(title, 3), height = kMargin + titleHeight + kGap;
    for (const auto& row : rows) {
        cells.emplace_back();
        // Starts one gap short because each tile adds a gap after itself. Tiles 100 and 50 wide
        // give 16 + 116 + 66 = 198, which is two margins, both tiles and one gap.
        int32_t rowWidth = kMargin * 2 - kGap, rowHeight = 0;
        for (const SheetTile& tile : row) {
            cells.back().push_back(makeCell(tile));
            rowWidth += cells.back().back().width + kGap;
            rowHeight = std::max(rowHeight, cells.back().back().height);
        }
        width = std::max(width, rowWidth);
        height += rowHeight + kGap;
    }
    // The last row already added a gap below itself; this turns it into the bottom margin.
    height += kMargin - kGap;

    Picture sheet(width, height, 3, 8);
    for (size_t i = 0; i < sheet.values.size(); ++i) sheet.values[i] = kBackground[i % 3];
    drawText(sheet, kMargin, kMargin, title, 3, kLabelColor);
    int32_t y = kMargin + titleHeight + kGap;
    for (const auto& row : cells) {
        int32_t x = kMargin, rowHeight = 0;
        for (const Cell& cell : row) {
            drawText(sheet, x, y, cell.label, kLabelScale, kLabelColor);
            // This is the cell's own label height plus kLabelGap, so pictures in a row start level
            // only when their labels have equally many lines.
            const int32_t top = y + cell.height - cell.shown.height;
            for (int32_t py = 0; py < cell.shown.height; ++py)
                for (int32_t px = 0; px < cell.shown.width; ++px)
                    for (int32_t c = 0; c < 3; ++c)
                        sheet.at(x + px, top + py, c) = cell.shown.at(px, py, c);
            x += cell.width + kGap;
            rowHeight = std::max(rowHeight, cell.height);
        }
        y += rowHeight + kGap;
    }
    return sheet;
}

}  // namespace kro_tools
