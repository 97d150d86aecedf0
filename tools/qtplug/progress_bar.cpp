/*
 * Redraws one line in place on standard error, each drawing starting with a carriage return. The
 * constructor decides once whether to draw at all, update() drops calls that follow the last
 * drawing too closely, and the destructor ends the line if anything was drawn.
 */
#include "tools/qtplug/progress_bar.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(int64_t total)
    : total_(total), enabled_(isatty(fileno(stderr)) != 0), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputc('\n', stderr);
}

void ProgressBar::update(int64_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call and the one that reaches total_ skip the wait, so the final count is shown.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && done != total_) return;
  lastDraw_ = now;
  draw(done);
}

void ProgressBar::draw(int64_t done) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  if (total_ > 0) {
    // For 50 of 200 frames this is 30 * 50 / 200 = 7: the precision prints 7 marks and the width
    // pads to 30. The string of marks must be at least kBarWidth long.
    const int filled = int(kBarWidth * (done < total_ ? done : total_) / total_);
    const double left = rate > 0 ? double(total_ - done) / rate : 0;
    std::fprintf(stderr, "\r[%-*.*s] %lld/%lld frames, %.1f/s, %.0f s left ", kBarWidth, filled,
                 "##############################", static_cast<long long>(done), static_cast<long long>(total_), rate,
                 left);
  } else {
    std::fprintf(stderr, "\r%lld frames, %.1f/s ", static_cast<long long>(done), rate);
  }
  std::fflush(stderr);
  drawn_ = true;
}
