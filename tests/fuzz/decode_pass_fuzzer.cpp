// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs whole decode passes over arbitrary bytes through the exports, as a
// host does: init, GetAttr, start, up to a few thousand decode requests of
// every kind, a stop and a new start in the middle, stop and release. The
// input is the movie file; the family, the streams, the requests and where
// the pass starts again come from a hash of it. A pass that stops making
// progress is a finding: a request that serves a stream delivers a unit of
// it or ends it, so a pass has at most two requests that serve a stream and
// deliver nothing, and a request that lets the library choose always serves
// one until the pass has ended.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qtplugin.h"
#include "tests/fuzz/scratch_movie.h"

namespace {

constexpr int kMaxCalls = 3000;
constexpr int64_t kMaxPixels = 1 << 18;  // larger pictures would make the passes slow: sound only
// The pixels a pass may convert in all, so that a unit stays well within the
// fuzzer's time limit: fewer requests for larger pictures.
constexpr int64_t kPixelBudget = 1 << 22;
constexpr int kLeastCalls = 64;
const int32_t kRequests[] = {QTPLUGIN_STREAM_ANY, QTPLUGIN_STREAM_ANY, QTPLUGIN_STREAM_ANY, QTPLUGIN_STREAM_VIDEO,
                             QTPLUGIN_STREAM_AUDIO, QTPLUGIN_STREAM_BOTH, 2, 32, -1, 0x7FFFFFFF};

uint64_t hashOf(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// The two reader families under one set of calls.
struct Family {
  bool player;
  int32_t streams;

  int32_t init(const char* path) const { return player ? QT_Play_init(path) : QT_CODEC_init(path); }
  int32_t query(int32_t& width, int32_t& height) const {
    int16_t audioTrack = 0, videoTrack = 0;
    int32_t channels = 0, sampleRate = 0, bits = 0;
    double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
    char video[QTPLUGIN_CODEC_NAME_SIZE] = "", audio[QTPLUGIN_CODEC_NAME_SIZE] = "";
    char* names[2] = {video, audio};
    return player ? QT_Play_GetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate,
                                    &bits, &audioSeconds, &videoSeconds)
                  : QT_CODEC_GetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels,
                                     &sampleRate, &bits, names, &audioSeconds, &videoSeconds);
  }
  int32_t start() const { return player ? QT_Play_start(streams) : QT_CODEC_start(); }
  int32_t decode(uint8_t** buffer, int32_t* size, int32_t* track, uint64_t* start, uint64_t* end,
                 int32_t request) const {
    return player ? QT_Play_decode(buffer, size, track, start, end, request)
                  : QT_CODEC_decode(buffer, size, track, start, end, request);
  }
  bool passEnded(int32_t result) const { return result == (player ? QTPLUGIN_STREAM_BOTH : 1); }
  void stop() const { player ? QT_Play_stop(QTPLUGIN_STREAM_BOTH) : QT_CODEC_stop(); }
  void release() const { player ? QT_Play_release() : QT_CODEC_release(); }
};

void runPasses(const Family& family, uint64_t choices, size_t capacity, int64_t pixels) {
  const int calls = int(std::clamp<int64_t>(kPixelBudget / std::max<int64_t>(pixels, 1), kLeastCalls, kMaxCalls));
  // Where the pass is stopped and started again: never, or after up to 255 requests.
  const int restartAt = int((choices >> 8) & 0xFF);
  uint64_t random = choices | 1;
  std::vector<uint8_t> memory(capacity);
  int emptyServes = 0;
  for (int call = 0; call < calls; ++call) {
    if (call == restartAt && call > 0) {
      family.stop();
      if (family.start() != 0) return;
      emptyServes = 0;
    }
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    const int32_t request = kRequests[random % (sizeof kRequests / sizeof kRequests[0])];
    uint8_t* buffer = memory.data();
    constexpr int32_t kUnwritten = -7;
    int32_t size = kUnwritten, track = kUnwritten;
    uint64_t start = 0, end = 0;
    const int32_t result = family.decode(&buffer, &size, &track, &start, &end, request);
    if (family.passEnded(result)) {
      if (call >= restartAt) return;
      continue;
    }
    const bool served = track != kUnwritten;
    // A served stream that gives nothing has ended; each stream ends once.
    if (served && track == 0 && ++emptyServes > 2) std::abort();
    // Until the pass has ended, the library's own choice serves a stream.
    if (request == QTPLUGIN_STREAM_ANY && !served) std::abort();
    if (served && track > 0 && (size <= 0 || size_t(size) > capacity)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzing::writeScratch(data, size)) return 0;
  const uint64_t choices = hashOf(data, size);
  const int32_t streamChoices[] = {QTPLUGIN_STREAM_BOTH, QTPLUGIN_STREAM_VIDEO, QTPLUGIN_STREAM_AUDIO, 0};
  Family family{(choices & 1) != 0, streamChoices[(choices >> 1) & 3]};
  if (family.init(fuzzing::scratchPath().c_str()) == 0) {
    int32_t width = 0, height = 0;
    if (family.query(width, height) == 0) {
      const bool pictures = width > 0 && height > 0 && int64_t(width) * height <= kMaxPixels;
      // Pictures too large to keep the fuzzer fast: the player plays the sound
      // alone, the decoder family, which cannot leave them out, nothing.
      if (!pictures && width > 0 && height > 0) family.streams &= QTPLUGIN_STREAM_AUDIO;
      const size_t frameBytes = pictures ? size_t(QTPLUGIN_FRAME_BYTES(width, height)) : 0;
      if ((pictures || family.player) && family.start() == 0)
        runPasses(family, choices, std::max<size_t>(frameBytes, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT),
                  pictures ? int64_t(width) * height : 0);
      family.stop();
    }
  }
  family.release();
  return 0;
}
