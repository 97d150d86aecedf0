// SPDX-License-Identifier: LGPL-2.1-or-later
// A progress line on standard error, drawn only when it is a terminal: the
// movie time done of its length, the frames, frames a second and the time left.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
 public:
  // `totalSeconds` of movie time to do; 0 or less when unknown.
  explicit ProgressBar(double totalSeconds);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `seconds` of movie time and `frames` done so far; redraws at most ten times a second.
  void update(double seconds, int64_t frames);

 private:
  void draw(double seconds, int64_t frames);
  double total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};
