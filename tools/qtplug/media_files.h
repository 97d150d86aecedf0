// SPDX-License-Identifier: LGPL-2.1-or-later
// The files qtplug decode writes: Y4M video and WAV sound.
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

// A file written, or standard output for the path "-" (left open at the end).
class OutputFile {
 public:
  bool open(const std::string& path);
  FILE* get() const { return file_; }
  // Flushes, and closes a file; false when a write had failed.
  bool close();
  ~OutputFile() { close(); }

 private:
  FILE* file_ = nullptr;
};

// 4:2:0 frames of video range: the plug-in's frames, whose chroma planes
// are (w / 2) x (h / 2) (Cr at (5 w h) / 4), in Y4M's layout, whose planes
// round up.
class Y4mWriter {
 public:
  bool open(const std::string& path, int32_t width, int32_t height, Rational rate);
  bool write(const uint8_t* frame, size_t size);
  bool finish() { return file_.close(); }

 private:
  OutputFile file_;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> chroma_;  // one plane in Y4M's layout
};

// Little-endian PCM, WAVE_FORMAT_EXTENSIBLE with a channel mask where the
// plain header leaves the layout to guesswork (more than two channels or
// more than 16 bits); the length fields are filled in by finish() where the
// output can seek, and say "unknown" where it cannot (a pipe).
class WavWriter {
 public:
  bool open(const std::string& path, int32_t channels, int32_t rate, int32_t bits);
  bool write(const uint8_t* samples, size_t size);
  bool finish();

 private:
  OutputFile file_;
  uint64_t dataBytes_ = 0;
  long headerBytes_ = 0;  // before the samples
};
