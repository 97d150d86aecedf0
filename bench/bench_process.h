// SPDX-License-Identifier: LGPL-2.1-or-later
// The benchmarks' processes: timing a command in a process of its own, as
// they do for both the library's side and FFmpeg's, and making their movies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Run {
  double seconds = 0;
  double megabytes = 0;      // the command's own peak resident memory
  double userSeconds = 0;    // CPU time in the command's own code and libraries
  double kernelSeconds = 0;  // CPU time in the kernel on its behalf
};

// Runs the command (found on PATH) with its standard output thrown away and
// waits for it, on the one core `cpu` when that is not negative; exits the
// benchmark when it cannot start or fails.
Run spawnAndMeasure(std::vector<std::string> arguments, int cpu = -1);
double median(std::vector<double> values);

// Runs the shell command that makes the file at `path`, unless it is there
// already from an earlier run; exits the benchmark when the command fails.
void makeOnce(const std::string& path, const std::string& command);
// Writes the bytes that `make` gives to the file at `path`, unless it is
// there already; exits the benchmark when it cannot write them.
void writeOnce(const std::string& path, const std::function<std::vector<uint8_t>()>& make);
