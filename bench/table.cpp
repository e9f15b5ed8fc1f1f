/*
 * Collects one throughput figure per benchmark while the console output runs, then prints a
 * Markdown table that sets kro against the peer and the bound. ReportRuns stores rates under the
 * benchmark's name, and Finalize looks them up again by row key and column. Missing figures travel
 * as NaN, so a benchmark that failed, was filtered out or was not built shows up as a dash.
 */
#include "table.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {

std::string formatNumber(double value, const char* format) {
    // snprintf cuts off text that would not fit in the 32 bytes, so the result stays terminated.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

TableReporter::TableReporter(std::vector<std::string> rowKeys, std::vector<std::string> notes,
                             bool colour)
    : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular),
      rowKeys_(std::move(rowKeys)),
      notes_(std::move(notes)) {}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        auto counter = run.counters.find(kRateCounter);
        if (run.error_occurred || counter == run.counters.end()) continue;
        // With repetitions the median stands for the benchmark; otherwise the single run.
        bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        // The function name carries no aggregate suffix, so single runs and their median land on
        // the same key.
        const std::string& name = run.run_name.function_name;
        // Once a median is stored, single runs no longer replace it. Before that, each later run
        // overwrites the earlier one.
        if (fromMedian_[name] && !median) continue;
        rates_[name] = counter->second.value;
        fromMedian_[name] = median;
    }
}

void TableReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    auto rate = [this](const std::string& key, const char* column) {
        auto found = rates_.find(key + "/" + column);
        return found == rates_.end() ? NAN : found->second;
    };
    auto cell = [](double value, const char* format) {
        return std::isnan(value) ? std::string("—") : formatNumber(value, format);
    };
    out << "\n| row | kro Mpix/s | OpenCV Mpix/s | kro ÷ OpenCV | kro ÷ bound |\n"
        << "|---|---:|---:|---:|---:|\n";
    int compared = 0, atLeastPeer = 0;
    double logSum = 0.0;
    for (const std::string& key : rowKeys_) {
        double kro = rate(key, kKroColumn), peer = rate(key, kPeerColumn);
        double bound = rate(key, kBoundColumn);
        if (std::isnan(kro) && std::isnan(peer) && std::isnan(bound)) continue;  // filtered out
        // Dividing by or into NaN gives NaN, so a row lacking either figure prints a dash and
        // stays out of the summary.
        double versusPeer = kro / peer;
        if (!std::isnan(versusPeer)) {
            ++compared;
            if (versusPeer >= 1.0) ++atLeastPeer;
            // Summing logarithms gives the geometric mean, in which ratios of 2 and 0.5 cancel to
            // 1.00 instead of averaging 1.25.
            logSum += std::log(versusPeer);
        }
        out << "| " << key << " | " << cell(kro, "%.1f") << " | " << cell(peer, "%.1f") << " | "
            << cell(versusPeer, "%.2f") << " | " << cell(kro / bound, "%.3f") << " |\n";
    }
    out << "\n";
    if (compared > 0)
        out << "kro >= OpenCV in " << atLeastPeer << " of " << compared
            << " rows; geometric mean kro ÷ OpenCV "
            << formatNumber(std::exp(logSum / compared), "%.2f") << "\n";
    for (const std::string& note : notes_) out << note << "\n";
    out.flush();
}
