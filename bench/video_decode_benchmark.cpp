// SPDX-License-Identifier: LGPL-2.1-or-later
// Decodes a movie's video stream through the reader as the decode exports
// would, and prints the frames and seconds: the library's side of bench/run's
// video rows.
//   video_decode_benchmark decode FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "reader/attribute_query.h"
#include "reader/frame_conversion.h"
#include "reader/movie_reader.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long maxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int decode(const char* path) {
  MovieReader reader;
  if (reader.openMovie(path) != 0) return 1;
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, rate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
  const AttributeOutputs outputs{&audioTrack, &videoTrack, &width,        &height,       &frameRate,
                                 &channels,   &rate,       &bits,         &audioSeconds, &videoSeconds};
  if (reportAttributes(reader, outputs) != 0) return 1;
  if (reader.startVideo(reader.attributes().movieInfo) != 0) return 1;
  std::vector<uint8_t> frame(size_t(frameSize420(width, height)));
  const auto start = std::chrono::steady_clock::now();
  long frames = 0, residentAtTenth = 0;
  const int32_t count = reader.attributes().videoTrackInfo.frameCount;
  for (int32_t k = 0;; ++k) {
    int32_t size = 0;
    int64_t time = 0, duration = 0;
    const int32_t result = reader.nextVideoFrame(k, frame.data(), size, time, duration);
    if (result == 1) break;
    if (result == 0) ++frames;
    if (k == count / 10) residentAtTenth = maxResidentKiB();
  }
  const double elapsed = seconds(start);
  reader.stopVideo();
  reader.closeMovie();
  std::printf("frames %ld seconds %.6f rss_tenth_kib %ld rss_end_kib %ld\n", frames, elapsed, residentAtTenth,
              maxResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "decode") == 0) return decode(argv[2]);
  std::fprintf(stderr, "usage: video_decode_benchmark decode FILE\n");
  return 2;
}
