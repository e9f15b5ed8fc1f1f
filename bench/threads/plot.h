// A line chart written as a PNG: panels in rows, each with its lines (solid or dashed),
// point markers, axes with labelled ticks and a legend; text in a small built-in pixel font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlotSeries {
    std::string label;
    uint32_t rgb;  // 0xRRGGBB
    bool dashed;
    std::vector<double> x, y;
};

struct PlotPanel {
    std::string title;
    std::vector<PlotSeries> series;
};

// Writes the panels to `path`, `columns` to a row, the panels of row r with y label
// yLabels[r]; false when the file cannot be written.
bool writePlot(const std::string& path, const std::vector<PlotPanel>& panels, int32_t columns,
               const std::string& xLabel, const std::vector<std::string>& yLabels);
