// Timing a command in a process of its own, as the benchmarks do for both
// the library's side and FFmpeg's.
#pragma once

#include <string>
#include <vector>

struct Run {
  double seconds = 0;
  double megabytes = 0;  // peak resident memory
};

// Runs the command (found on PATH) and waits for it; exits the benchmark when
// it cannot start or fails.
Run spawnAndMeasure(std::vector<std::string> arguments);
double median(std::vector<double> values);
