// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing small movies through the encoder family's exports, and judging them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace writing {

constexpr uint32_t fourcc(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
         uint32_t(uint8_t(text[3]));
}

// A planar 4:2:0 frame of the host's layout: a pattern that moves with `index`,
// so that difference frames have something to code.
std::vector<uint8_t> patternFrame(int width, int height, int index);

struct VideoMovie {
  uint32_t codec = fourcc("jpeg");
  int width = 64;
  int height = 48;
  int frames = 5;
  int frameDuration = 1;
  int timeScale = 25;
  int videoPath = 1;  // 1 direct, 2 sequence
};

struct Written {
  int32_t init = -1, start = -1, stop = -1, release = -1;
  std::vector<int32_t> frameResults;
  int64_t bytes = 0;  // the sum of bytesOut
  std::string output;  // what the library printed
};

struct SoundMovie {
  uint32_t format = fourcc("twos");
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  int sourceChannels = 2;
  int sourceRate = 44100;
  int sourceBits = 16;
  int blockBytes = 4096;
  int blocks = 10;
};

struct WrittenSound {
  int32_t init = -1, start = -1, stop = -1, release = -1;
  int32_t blockBytes = 0;  // the block length accepted
  std::vector<uint8_t> source;  // what was sent, every block
  int64_t bytes = 0;
  std::string output;
};

// The host's PCM: a tone and a sweep, 8-bit unsigned or 16-bit signed little-endian.
std::vector<uint8_t> soundSamples(int channels, int bits, size_t frames, size_t firstFrame);

// The host's PCM of a movie's source: `frames` frames from `firstFrame` on.
using SoundSource = std::function<std::vector<uint8_t>(size_t frames, size_t firstFrame)>;

// Writes a movie of sound only, `blocks` blocks of the accepted length, from
// `source` (soundSamples when not given).
WrittenSound writeSoundMovie(const std::string& path, const SoundMovie& movie, const SoundSource& source = {});

// Writes `movie` to `path` through the exports, frame by frame.
Written writeVideoMovie(const std::string& path, const VideoMovie& movie);

// What our own reader reports of `path`, through the player family's GetAttr.
struct Attributes {
  int32_t init = -1, getAttr = -1;
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, rate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
};
Attributes readAttributes(const std::string& path);

// The frames ffmpeg decodes from `path`, as planar 4:2:0 of `width` × `height`.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int width, int height);
// Peak signal-to-noise ratio in dB of `decoded` against `original` (infinity when equal).
double psnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded);
// The same over the luma plane only, the first width × height bytes of each.
double lumaPsnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded, int width, int height);

}  // namespace writing
