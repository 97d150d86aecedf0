// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads the PCM of a WAV file for the encoder: 8-bit unsigned and 16-bit
// signed as they are, and 24 and 32-bit integers and 32 and 64-bit floats
// converted to 16-bit, as ffmpeg converts them (the most significant 16 bits;
// floats scaled by 32768, rounded and clipped).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavReader {
 public:
  // Opens `path` and finds its format and data; check error() afterwards.
  explicit WavReader(const std::string& path);
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  const std::string& error() const { return error_; }
  // Empty, or what the file holds when next() converts it ("24-bit PCM").
  const std::string& converted() const { return converted_; }
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  // Of the sound next() gives: 8 or 16.
  int bits() const { return bits_; }
  int frameBytes() const { return channels_ * bits_ / 8; }
  uint64_t frameCount() const { return frames_; }

  // Up to `bytes` bytes of sound, whole frames; past the end, silence of that
  // length (the value of silence for the sample size). False once the data is
  // over and nothing was read.
  bool next(std::vector<uint8_t>& block, size_t bytes);

 private:
  FILE* file_ = nullptr;
  std::string error_;
  std::string converted_;
  int channels_ = 0, rate_ = 0, bits_ = 0;
  int fileSampleBytes_ = 0;
  bool floating_ = false;
  uint64_t left_ = 0;  // bytes of data not read yet
  uint64_t frames_ = 0;
  std::vector<uint8_t> raw_;  // a block as the file stores it
};
