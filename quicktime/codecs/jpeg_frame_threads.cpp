// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/jpeg_frame_threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/codecs/turbo_jpeg.h"
#include "quicktime/core/worker_thread.h"

namespace qt::codecs {

struct JpegFrameThreads::Shared {
  struct Job {
    Sample sample;
    bool decoded = false;
  };

  std::mutex mutex;
  std::condition_variable started, finished;
  std::deque<Job> jobs;  // in the order put; a deque keeps the place of each while others come and go
  size_t next = 0;       // the first job no thread has taken
  size_t underWay = 0;
  bool stopping = false;
  ReusedBuffers buffers;                             // shared by the decoders, so fewer pictures are kept
  std::vector<std::unique_ptr<TurboJpeg>> decoders;  // one a thread: a decoder is not shared
  std::vector<WorkerThread> threads;

  void serve(TurboJpeg& decoder) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      started.wait(lock, [&] { return stopping || next < jobs.size(); });
      if (stopping) return;
      Job& job = jobs[next++];
      ++underWay;
      lock.unlock();
      AVFrame* picture = decoder.decode(job.sample.bytes->data, job.sample.size);
      lock.lock();
      job.sample.picture.reset(picture);
      job.decoded = true;
      --underWay;
      finished.notify_all();
    }
  }

  ~Shared() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    started.notify_all();
    for (WorkerThread& t : threads) t.join();
  }
};

namespace {

// Past this many, the caller's own share of each picture (reading the sample,
// converting the picture into the host's frame) takes longer than the
// threads' decoding, and more threads only hold more pictures.
constexpr int kMostThreads = 8;

}  // namespace

int JpegFrameThreads::threadsToUse() {
  const int count = conversionThreadCount();
  return codecThreadCount() > 0 ? count : std::min(count, kMostThreads);
}

std::unique_ptr<JpegFrameThreads> JpegFrameThreads::open(FourCharCode format, int width, int height, int threads) {
  std::unique_ptr<Shared> shared(new (std::nothrow) Shared);
  if (!shared) return nullptr;
  try {
    for (int i = 0; i < threads; ++i) {
      std::unique_ptr<TurboJpeg> decoder = TurboJpeg::open(format, width, height, &shared->buffers);
      if (!decoder) break;
      shared->decoders.push_back(std::move(decoder));
      Shared& s = *shared;
      TurboJpeg& own = *s.decoders.back();
      s.threads.emplace_back([&s, &own] { s.serve(own); });
    }
  } catch (const std::system_error&) {
    // The threads there are decode.
  } catch (const std::bad_alloc&) {
  }
  if (shared->threads.size() < 2) return nullptr;
  std::unique_ptr<JpegFrameThreads> result(new (std::nothrow) JpegFrameThreads(std::move(shared)));
  return result;
}

JpegFrameThreads::JpegFrameThreads(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

JpegFrameThreads::~JpegFrameThreads() {
  // Past a process's exit, the threads have gone with their locks held or not.
  if (workersHaveEnded()) static_cast<void>(shared_.release());
}

int JpegFrameThreads::threads() const { return int(shared_->threads.size()); }

size_t JpegFrameThreads::held() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->jobs.size();
}

bool JpegFrameThreads::put(Sample& sample) {
  Shared& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
      s.jobs.emplace_back();
    } catch (const std::bad_alloc&) {
      return false;
    }
    s.jobs.back().sample = std::move(sample);
  }
  s.started.notify_one();
  return true;
}

JpegFrameThreads::Sample JpegFrameThreads::take() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.finished.wait(lock, [&] { return s.jobs.front().decoded; });
  Sample sample = std::move(s.jobs.front().sample);
  s.jobs.pop_front();
  --s.next;
  return sample;
}

void JpegFrameThreads::clear() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  // Jobs not yet taken go at once; those under way finish first.
  s.jobs.erase(s.jobs.begin() + std::ptrdiff_t(s.next), s.jobs.end());
  s.finished.wait(lock, [&] { return s.underWay == 0; });
  s.jobs.clear();
  s.next = 0;
}

}  // namespace qt::codecs
