// SPDX-License-Identifier: LGPL-2.1-or-later
// resource_update_benchmark [FOLDER] [LIBRARY]: what keeping the movie
// resource up to date during a recording costs. The same recording (video
// and stereo 44.1 kHz 'twos' sound, a frame's time of sound after each frame)
// is written through the exports (loaded as a host loads them) with updates
// every 2 s (the default) and without (QTPLUGIN_UPDATE_SECONDS=0),
// alternating, several rounds; the table gives the median time of each and
// their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_plugin.h"
#include "bench/bench_process.h"

namespace {

struct Case {
  const char* code;
  int width, height, seconds;
};

const Case kCases[] = {
    {"raw ", 320, 240, 120},   // the file's writes dominate
    {"jpeg", 320, 240, 120},   // the compressor dominates
    {"jpeg", 64, 48, 1800},    // small samples: the resource is large beside them
};
constexpr int kFrameRate = 25, kSoundRate = 44100, kBlockFrames = kSoundRate / kFrameRate;
constexpr int kRounds = 5;

uint32_t fourcc(const char* c) { return QTPLUGIN_FOURCC(c[0], c[1], c[2], c[3]); }

std::vector<uint8_t> frame(int w, int h, int i) {
  std::vector<uint8_t> f((size_t(w) * 3 * size_t(h)) / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x + 2 * y + 3 * i) & 0xFF);
  for (size_t k = size_t(w) * size_t(h); k < f.size(); ++k) f[k] = uint8_t(128 + ((k / 64 + size_t(i)) % 32));
  return f;
}

double record(const EncoderExports& e, const Case& c, const std::vector<std::vector<uint8_t>>& frames,
              const std::vector<uint8_t>& block, const char* updateSeconds, const std::string& out) {
  setenv("QTPLUGIN_UPDATE_SECONDS", updateSeconds, 1);
  const auto start = std::chrono::steady_clock::now();
  e.encoderInit(out.c_str());
  e.encoderSetParams(c.width, c.height, 1, kFrameRate, fourcc("y420"), fourcc(c.code), 2, kSoundRate, 16,
                     fourcc("NONE"), 2, kSoundRate, 16, fourcc("twos"));
  e.encoderSoundDestination(2, kSoundRate, 16);
  int32_t blockBytes = 0, bytes = 0;
  e.encoderStart(&blockBytes, int32_t(block.size()), 1);
  for (int i = 0; i < c.seconds * kFrameRate; ++i) {
    e.encoderVideo(frames[size_t(i) % frames.size()].data(), 0, &bytes, 1);
    e.encoderAudio(block.data(), 0, &bytes);
  }
  e.encoderStop(1);
  e.encoderRelease();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const BenchPlugin plugin(argc > 2 ? argv[2] : nullptr);
  const EncoderExports& e = plugin.exports();
  // The compressor on one thread, so that the writing's own cost shows.
  setenv("QTPLUGIN_THREADS", "1", 1);
  const std::string out = std::string(argc > 1 ? argv[1] : "/tmp") + "/bench_updates.mov";
  const std::vector<uint8_t> block(size_t(kBlockFrames) * 4, 0x21);
  std::printf("| video | media | without updates (s) | updates every 2 s (s) | ratio |\n|---|---|---|---|---|\n");
  for (const Case& c : kCases) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 25; ++i) frames.push_back(frame(c.width, c.height, i));
    std::vector<double> without, with;
    for (int round = 0; round < kRounds; ++round) {
      without.push_back(record(e, c, frames, block, "0", out));
      with.push_back(record(e, c, frames, block, "2", out));
    }
    std::printf("| '%s' %dx%d | %d s | %.3f | %.3f | %.3f |\n", c.code, c.width, c.height, c.seconds, median(without),
                median(with), median(with) / median(without));
    std::fflush(stdout);
  }
  std::remove(out.c_str());
  return 0;
}
