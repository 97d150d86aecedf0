// The files qtplug decode writes: Y4M video, WAV sound, and FFmpeg's framemd5
// checksums of both streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

struct StreamLayout {
  bool present = false;
  int32_t width = 0, height = 0;
  Rational rate;  // video: frames a second
  int32_t channels = 0, sampleRate = 0, bits = 0;
};

// Collects one line per delivery and prints them as ffmpeg -f framemd5 does:
// the video as stream 0 and the sound as stream 1 (0 without video), in
// FFmpeg's interleaving order, by time and then stream.
class FrameMd5Writer {
 public:
  FrameMd5Writer(const StreamLayout& video, const StreamLayout& audio);
  void add(bool video, uint64_t startMicroseconds, uint64_t endMicroseconds, const uint8_t* data, size_t size);
  bool print(FILE* out) const;

 private:
  struct Line {
    int stream;
    int64_t pts;
    int64_t duration;
    size_t size;
    std::string hash;
    uint64_t order;  // microseconds, to sort by
  };
  StreamLayout video_, audio_;
  std::vector<Line> lines_;
};
