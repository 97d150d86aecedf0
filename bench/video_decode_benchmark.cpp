// SPDX-License-Identifier: LGPL-2.1-or-later
// Decodes a movie's video stream through the decoder family's exports, asking
// for video only, and prints the frames and seconds: the library's side of
// bench/run's video rows.
//   video_decode_benchmark decode FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_plugin.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peak so far, not the current use, so it can only rise between two calls. Linux gives it in
// KiB.
long maxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int decode(const PluginExports& e, const char* path) {
  MovieAttributes a;
  if (!openMovie(e, path, a)) return 1;
  if (a.width <= 0 || a.height <= 0 || e.codecStart() != 0) {
    e.codecStop();
    e.codecRelease();
    return 1;
  }
  std::vector<uint8_t> frame(size_t(QTPLUGIN_FRAME_BYTES(a.width, a.height)));
  uint8_t* buffer = frame.data();
  const long tenth = long(a.videoSeconds * a.frameRate) / 10;
  const auto start = std::chrono::steady_clock::now();
  long frames = 0, residentAtTenth = 0;
  // A call that serves the video delivers a frame or ends the stream.
  for (;;) {
    int32_t size = 0, track = 0;
    uint64_t begins = 0, ends = 0;
    e.codecDecode(&buffer, &size, &track, &begins, &ends, QTPLUGIN_STREAM_VIDEO);
    if (track == 0) break;
    if (frames++ == tenth) residentAtTenth = maxResidentKiB();
  }
  const double elapsed = seconds(start);
  e.codecStop();
  e.codecRelease();
  std::printf("frames %ld seconds %.6f rss_tenth_kib %ld rss_end_kib %ld\n", frames, elapsed, residentAtTenth,
              maxResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "decode") != 0) {
    std::fprintf(stderr, "usage: video_decode_benchmark decode FILE\n");
    return 2;
  }
  const BenchPlugin plugin;
  return decode(plugin.exports(), argv[2]);
}
