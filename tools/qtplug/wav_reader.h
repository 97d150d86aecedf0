// Reads the PCM of a WAV file: 8-bit unsigned or 16-bit signed little-endian.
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
  int channels() const { return channels_; }
  int rate() const { return rate_; }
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
  int channels_ = 0, rate_ = 0, bits_ = 0;
  uint64_t left_ = 0;  // bytes of data not read yet
  uint64_t frames_ = 0;
};
