// SPDX-License-Identifier: LGPL-2.1-or-later
// A few threads that a picture conversion splits its rows over, kept between
// pictures so that each conversion pays no thread start.
#pragma once

#include <functional>
#include <memory>

namespace qt {

class SliceWorkers {
 public:
  SliceWorkers();
  ~SliceWorkers();
  SliceWorkers(const SliceWorkers&) = delete;
  SliceWorkers& operator=(const SliceWorkers&) = delete;

  // Runs job(0) … job(slices − 1) on up to `threads` threads, the caller's
  // among them, and returns when every one has run. Threads that cannot be
  // started leave their slices to the others.
  void run(int threads, int slices, const std::function<void(int)>& job);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace qt
