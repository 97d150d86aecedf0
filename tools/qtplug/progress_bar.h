// A progress line on standard error, drawn only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
 public:
  // `total` units to do; 0 or less when unknown.
  explicit ProgressBar(int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` units so far; redraws at most ten times a second.
  void update(int64_t done);

 private:
  void draw(int64_t done);
  int64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};
