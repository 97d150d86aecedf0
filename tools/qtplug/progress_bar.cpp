// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "tools/qtplug/terminal.h"

namespace {

// Redraws one line in place on standard error. The constructor starts the clock, update() drops
// calls that come too soon, and draw() derives speed and time left from the time since
// construction. The bar is cut from a fixed run of # characters in draw(), which must be at least
// this long.
constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(double totalSeconds)
    : total_(totalSeconds), enabled_(isTerminal(stderr)), start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputc('\n', stderr);
}

void ProgressBar::update(double seconds, int64_t frames) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call, and one that reaches the total, skip the wait, so the finished state is shown.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && seconds < total_) return;
  lastDraw_ = now;
  draw(seconds, frames);
}

void ProgressBar::draw(double seconds, int64_t frames) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double fps = elapsed > 0 ? double(frames) / elapsed : 0;
  if (total_ > 0) {
    const double done = std::clamp(seconds / total_, 0.0, 1.0);
    // A quarter done after 10 s leaves 10 * 0.75 / 0.25 = 30 s.
    const double left = done > 0 ? elapsed * (1 - done) / done : 0;
    std::fprintf(stderr, "\r[%-*.*s] %.1f s of %.1f s, %lld frames, %.1f fps, %.0f s left ", kBarWidth,
                 int(kBarWidth * done), "##############################", seconds, total_,
                 static_cast<long long>(frames), fps, left);
  } else {
    std::fprintf(stderr, "\r%.1f s, %lld frames, %.1f fps ", seconds, static_cast<long long>(frames), fps);
  }
  std::fflush(stderr);
  drawn_ = true;
}
