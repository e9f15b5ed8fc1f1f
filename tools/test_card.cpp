// Drawing of the test card.
#include "test_card.h"

#include <math.h>

#include "font.h"

namespace kro_tools {
namespace {

void setRgb(Picture& p, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    p.at(x, y, 0) = uint16_t(r);
    p.at(x, y, 1) = uint16_t(g);
    p.at(x, y, 2) = uint16_t(b);
}

void fill(Picture& p, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t r, int32_t g,
          int32_t b) {
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x) setRgb(p, x, y, r, g, b);
}

}  // namespace

Picture makeTestCard() {
    Picture card(kCardWidth, kCardHeight, 4, 8);
    const double pi = 3.14159265358979323846;
    for (int32_t y = 0; y < kCardHeight; ++y)
        for (int32_t x = 0; x < kCardWidth; ++x) card.at(x, y, 3) = 255;

    // Rows 0-23: red, green, blue and gray ramps, six rows each.
    for (int32_t x = 0; x < kCardWidth; ++x) {
        const int32_t v = x * 255 / (kCardWidth - 1);
        for (int32_t y = 0; y < 24; ++y) {
            const int32_t band = y / 6;
            setRgb(card, x, y, band == 0 || band == 3 ? v : 0, band == 1 || band == 3 ? v : 0,
                   band == 2 || band == 3 ? v : 0);
        }
    }
    // Zone plate, 64 x 64 at (0, 24): the ring frequency reaches one cycle per two pixels at
    // radius 32.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const double dx = x - 31.5, dy = y - 31.5;
            const int32_t v = int32_t(127.5 + 127.5 * cos(pi * (dx * dx + dy * dy) / 64.0));
            setRgb(card, x, 24 + y, v, v, v);
        }
    // Fine lines, 64 x 64 at (64, 24): vertical lines of period 2, 3 and 4 and a one-pixel
    // diagonal on top; horizontal lines of the same periods and a grid below.
    fill(card, 64, 24, 64, 64, 255, 255, 255);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const int32_t period = x < 16 ? 2 : x < 32 ? 3 : x < 48 ? 4 : 0;
            const bool dark = period ? x % period == 0 : (x - 48) == (y / 2) || (x - 48) == 15 - y / 2;
            if (dark) setRgb(card, 64 + x, 24 + y, 0, 0, 0);
        }
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const int32_t period = x < 16 ? 2 : x < 32 ? 3 : x < 48 ? 4 : 0;
            const bool dark = period ? y % period == 0 : (x % 4 == 0 || y % 4 == 0);
            if (dark) setRgb(card, 64 + x, 56 + y, 0, 0, 0);
        }
    // Text-like strokes, 64 x 64 at (128, 24).
    fill(card, 128, 24, 64, 64, 250, 246, 230);
    const uint16_t ink[4] = {20, 20, 90, 255}, red[4] = {200, 30, 30, 255};
    drawText(card, 132, 27, "KRO", 2, ink);
    drawText(card, 131, 47, "ZOOM 1:4", 1, red);
    drawText(card, 131, 57, "ABC 123", 1, ink);
    drawText(card, 131, 67, "XYZ 789", 1, ink);
    drawText(card, 131, 77, "(W/2)=H", 1, red);
    // Colour blocks, rows 88-119: eight blocks with one-pixel dark borders.
    const int32_t blocks[8][3] = {{255, 255, 255}, {255, 230, 0}, {0, 220, 230}, {40, 200, 40},
                                  {230, 0, 200},   {230, 30, 30}, {30, 30, 230}, {16, 16, 16}};
    for (int32_t i = 0; i < 8; ++i) {
        fill(card, i * 24, 88, 24, 32, 64, 64, 64);
        fill(card, i * 24 + 1, 89, 22, 30, blocks[i][0], blocks[i][1], blocks[i][2]);
    }
    // Alpha ramp, rows 120-143: a hue sweep whose alpha rises from 0 at the left to 255.
    for (int32_t x = 0; x < kCardWidth; ++x) {
        const double h = 6.0 * x / kCardWidth;
        const int32_t sector = int32_t(h);
        const int32_t up = int32_t(255 * (h - sector)), down = 255 - up;
        const int32_t rgb[6][3] = {{255, up, 0},  {down, 255, 0}, {0, 255, up},
                                   {0, down, 255}, {up, 0, 255},  {255, 0, down}};
        for (int32_t y = 120; y < kCardHeight; ++y) {
            setRgb(card, x, y, rgb[sector][0], rgb[sector][1], rgb[sector][2]);
            card.at(x, y, 3) = uint16_t(x * 255 / (kCardWidth - 1));
        }
    }
    return card;
}

}  // namespace kro_tools
