// Runs the benchmarks, then prints the table of figures (figure, value,
// target). --table=<file> also writes the table there as Markdown.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Figures.h"

int main(int argc, char** argv) {
    std::string tableFile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table=", 8) == 0)
            tableFile = argv[i] + 8;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::string table = bench::Table();
    std::printf("\n%s", table.c_str());
    if (!tableFile.empty()) std::ofstream(tableFile) << table;
    bool allMet = true;
    for (const auto& f : bench::Figures())
        if (f.met && !*f.met) allMet = false;
    return allMet ? 0 : 2;
}
