// Console reporter that, after the usual per-benchmark lines, prints one table row per matrix
// row: kro, peer and bound throughput side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Benchmark names are "<row key>/<column>", the column being one of these.
constexpr const char* kKroColumn = "kro";
constexpr const char* kPeerColumn = "opencv";
constexpr const char* kBoundColumn = "bound";
constexpr const char* kRateCounter = "Mpix/s";

class TableReporter : public benchmark::ConsoleReporter {
public:
    // Colours only when `colour` is set (the console lines go to a terminal).
    TableReporter(std::vector<std::string> rowKeys, std::vector<std::string> notes, bool colour);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<std::string> rowKeys_;
    std::vector<std::string> notes_;
    std::map<std::string, double> rates_;  // benchmark name -> output megapixels per second
    std::map<std::string, bool> fromMedian_;
};
