// SPDX-License-Identifier: LGPL-2.1-or-later
// Times the library's command against one or two others, each a whole
// process on the same input files, interleaved (ours, theirs, ours,
// theirs...), and prints for each other command the median of the pairs'
// speed ratios (its time over ours: above 1, the library is faster), their
// least and greatest, and the largest peak resident memory of each command,
// then each command's median CPU seconds in user space and in the kernel.
//   pair_benchmark [--pairs N] [--cpu C] -- OURS... -- OTHER... [-- OTHER...]
// With --cpu every command runs on that one core.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_process.h"

namespace {

struct Side {
  std::vector<std::string> command;
  std::vector<double> seconds, userSeconds, kernelSeconds;
  double megabytes = 0;
};

int usage() {
  std::fprintf(stderr, "usage: pair_benchmark [--pairs N] [--cpu C] -- OURS... -- OTHER... [-- OTHER...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 5, cpu = -1;
  std::vector<Side> sides;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      sides.emplace_back();
    } else if (!sides.empty()) {
      sides.back().command.push_back(argument);
    } else if (argument == "--pairs" && i + 1 < argc) {
      pairs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--cpu" && i + 1 < argc) {
      cpu = std::atoi(argv[++i]);
    } else {
      return usage();
    }
  }
  if (sides.size() < 2 || std::any_of(sides.begin(), sides.end(), [](const Side& s) { return s.command.empty(); }))
    return usage();
  for (int pair = 0; pair < pairs; ++pair)
    for (Side& side : sides) {
      const Run run = spawnAndMeasure(side.command, cpu);
      side.seconds.push_back(run.seconds);
      side.userSeconds.push_back(run.userSeconds);
      side.kernelSeconds.push_back(run.kernelSeconds);
      side.megabytes = std::max(side.megabytes, run.megabytes);
    }
  const Side& ours = sides.front();
  std::printf("ours %.4f s %.0f MB", median(ours.seconds), ours.megabytes);
  for (size_t s = 1; s < sides.size(); ++s) {
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) ratios.push_back(sides[s].seconds[pair] / ours.seconds[pair]);
    std::sort(ratios.begin(), ratios.end());
    std::printf(" | other %.4f s %.0f MB ratio %.2f %.2f %.2f", median(sides[s].seconds), sides[s].megabytes,
                median(ratios), ratios.front(), ratios.back());
  }
  std::printf(" | cpu");
  for (const Side& side : sides) std::printf(" %.4f %.4f", median(side.userSeconds), median(side.kernelSeconds));
  std::printf("\n");
  return 0;
}
