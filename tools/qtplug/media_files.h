// The files qtplug decode writes: Y4M video and WAV sound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct Rational {
  int64_t num = 0;
  int64_t den = 1;
};
// The simplest fraction within a millionth of `value` (30000/1001 for
// 29.97002997), as FFmpeg gives frame rates.
Rational rationalOf(double value);

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 4:2:0 frames of video range, as the plug-in delivers them.
class Y4mWriter {
 public:
  bool open(const std::string& path, int32_t width, int32_t height, Rational rate);
  bool write(const uint8_t* frame, size_t size);

 private:
  File file_;
};

// Little-endian PCM; the length fields are filled in by finish().
class WavWriter {
 public:
  bool open(const std::string& path, int32_t channels, int32_t rate, int32_t bits);
  bool write(const uint8_t* samples, size_t size);
  bool finish();

 private:
  File file_;
  uint64_t dataBytes_ = 0;
};
