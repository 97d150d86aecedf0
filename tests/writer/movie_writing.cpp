// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/writer/movie_writing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "qtplugin.h"

namespace writing {

// Makes synthetic pictures and PCM, feeds them through the encoder exports into a movie file, and
// reads files back through the player exports or ffmpeg for scoring. Both writers go init,
// setters, start, data, stop, release; stop runs only after a start that returned 0, release in
// either case. The exports take no handle, so the movie being written is shared state. GoogleTest
// allows one stdout capture at a time, so a caller ends its own before calling a writer or
// readAttributes.
std::vector<uint8_t> patternFrame(int width, int height, int index) {
  const size_t luma = size_t(width) * size_t(height);
  const size_t chroma = size_t(width / 2) * size_t(height / 2);
  std::vector<uint8_t> frame((size_t(width) * size_t(height) * 3) / 2, 128);
  // Luma stays within 32 to 223: x 10, y 5, index 2 gives 32 + 48 = 80. It repeats after 48
  // frames, as 48 * 4 = 192.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame[size_t(y) * size_t(width) + size_t(x)] = uint8_t(32 + ((x * 3 + y * 2 + index * 4) % 192));
  for (size_t i = 0; i < chroma; ++i) {
    frame[luma + i] = uint8_t(96 + (i * 7 + size_t(index) * 3) % 64);
    frame[luma + chroma + i] = uint8_t(160 - (i * 5 + size_t(index)) % 64);
  }
  return frame;
}

constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> soundSamples(int channels, int bits, size_t frames, size_t firstFrame) {
  std::vector<uint8_t> out;
  for (size_t f = firstFrame; f < firstFrame + frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      // Time comes from the absolute frame number, so blocks made by separate calls join without a
      // jump.
      const double t = double(f) / 44100.0;
      // The peaks add up to at most 0.7, about 22937, so a sample cannot overflow 16 bits. Each
      // channel has its own tone, which makes swapped channels show.
      const double v = 0.5 * std::sin(2 * kPi * (440.0 + 110.0 * c) * t) + 0.2 * std::sin(2 * kPi * 3000.0 * t * t);
      const int sample = int(std::lround(v * 32767.0));
      if (bits == 8) {
        // Sample 1000 becomes 3 + 128 = 131, and -1000 becomes -4 + 128 = 124.
        out.push_back(uint8_t((sample >> 8) + 128));
      } else {
        out.push_back(uint8_t(sample & 0xFF));
        out.push_back(uint8_t((sample >> 8) & 0xFF));
      }
    }
  }
  return out;
}

WrittenSound writeSoundMovie(const std::string& path, const SoundMovie& movie, const SoundSource& source) {
  WrittenSound written;
  testing::internal::CaptureStdout();
  written.init = QT_Encoder_init(path.c_str());
  // Setter values outlast a movie, so a picture size left by an earlier one must be cleared.
  QT_Encoder_v_SetParams(0, 0);
  QT_Encoder_a_SetParamsSrc(movie.sourceChannels, movie.sourceRate, movie.sourceBits);
  QT_Encoder_a_SetParamsDst(movie.channels, movie.rate, movie.bits);
  QT_Encoder_a_SetParamsEx(fourcc("NONE"), movie.format);
  written.start = QT_Encoder_start(&written.blockBytes, movie.blockBytes, 1);
  if (written.start == 0) {
    const size_t frameBytes = size_t(movie.sourceChannels) * size_t(movie.sourceBits / 8);
    // Sized by the accepted length, not the requested one: 4096 bytes of 16-bit stereo are 1024
    // frames.
    const size_t blockFrames = size_t(written.blockBytes) / frameBytes;
    for (int b = 0; b < movie.blocks; ++b) {
      const size_t first = size_t(b) * blockFrames;
      const std::vector<uint8_t> block = source ? source(blockFrames, first)
                                                : soundSamples(movie.sourceChannels, movie.sourceBits, blockFrames, first);
      written.source.insert(written.source.end(), block.begin(), block.end());
      int32_t bytes = 0;
      // A refused block ends the feeding, yet stop and release still run; `source` already holds
      // that block, `bytes` does not count it.
      if (QT_Encoder_audio(block.data(), 0, &bytes) != 0) break;
      written.bytes += bytes;
    }
    written.stop = QT_Encoder_stop(1);
  }
  written.release = QT_Encoder_release();
  written.output = testing::internal::GetCapturedStdout();
  return written;
}

Written writeVideoMovie(const std::string& path, const VideoMovie& movie) {
  Written written;
  testing::internal::CaptureStdout();
  written.init = QT_Encoder_init(path.c_str());
  QT_Encoder_a_SetParamsDst(0, 0, 0);  // no sound
  QT_Encoder_v_SetParams(movie.width, movie.height);
  QT_Encoder_v_SetParamsEx(movie.frameDuration, movie.timeScale, fourcc("y420"), movie.codec);
  int32_t block = 0;
  written.start = QT_Encoder_start(&block, 0, movie.videoPath);
  if (written.start == 0) {
    for (int i = 0; i < movie.frames; ++i) {
      const std::vector<uint8_t> frame = patternFrame(movie.width, movie.height, i);
      int32_t bytes = 0;
      // Unlike sound, a failed frame does not end the loop, so `frameResults` has one entry per
      // frame.
      written.frameResults.push_back(QT_Encoder_video(frame.data(), 0, &bytes, movie.videoPath));
      written.bytes += bytes;
    }
    written.stop = QT_Encoder_stop(movie.videoPath);
  }
  written.release = QT_Encoder_release();
  written.output = testing::internal::GetCapturedStdout();
  return written;
}

Attributes readAttributes(const std::string& path) {
  Attributes a;
  testing::internal::CaptureStdout();
  a.init = QT_Play_init(path.c_str());
  a.getAttr = QT_Play_GetAttr(&a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate, &a.channels, &a.rate,
                              &a.bits, &a.audioSeconds, &a.videoSeconds);
  QT_Play_release();
  testing::internal::GetCapturedStdout();
  return a;
}

std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int width, int height) {
  const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p -";
  std::vector<std::vector<uint8_t>> frames;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return frames;
  // Chroma rounds up for odd sizes, as yuv420p does: 5 × 5 takes 25 + 2 * 9 = 43 bytes.
  const size_t frameSize = size_t(width) * size_t(height) + 2 * size_t((width + 1) / 2) * size_t((height + 1) / 2);
  // Reused for each read; a short read ends the loop and its partial frame is dropped.
  std::vector<uint8_t> frame(frameSize);
  while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
  pclose(pipe);
  return frames;
}

double psnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded) {
  // Buffers that cannot be compared get 0, which fails a minimum-quality check.
  if (original.size() != decoded.size() || original.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    const double d = double(original[i]) - double(decoded[i]);
    squares += d * d;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // If every byte is off by 5, the mean square is 25 and the result about 34.2 dB.
  return 10 * std::log10(255.0 * 255.0 * double(original.size()) / squares);
}

double lumaPsnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded, int width, int height) {
  const size_t luma = size_t(width) * size_t(height);
  if (original.size() < luma || decoded.size() < luma) return 0;
  return psnr({original.begin(), original.begin() + long(luma)}, {decoded.begin(), decoded.begin() + long(luma)});
}

}  // namespace writing
