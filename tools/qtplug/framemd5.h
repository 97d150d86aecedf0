// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's framemd5 checksum text: written from a decode pass, and read back
// (ours or ffmpeg's) for comparison.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qtplug/decode_pass.h"
#include "tools/qtplug/media_files.h"

// The sound is checksummed in blocks of this many sample frames, as ffmpeg
// cuts it when told `-af asetnsamples=n=4096:p=0`, whatever size the
// deliveries have.
constexpr int64_t kChecksumBlockFrames = 4096;

// Collects the deliveries of a pass and prints them as ffmpeg -f framemd5
// does: the video as stream 0 and the sound as stream 1 (0 without video), in
// FFmpeg's interleaving order, by time and then stream.
class FrameMd5Writer {
 public:
  // Video times in frames of GetAttr's rate, as ffmpeg gives those of a steady
  // rate, or in microseconds, exactly as delivered.
  enum class VideoTimes { frames, microseconds };

  explicit FrameMd5Writer(const MovieTracks& movie, VideoTimes times = VideoTimes::frames);
  void add(bool video, uint64_t startMicroseconds, uint64_t endMicroseconds, const uint8_t* data, size_t size);
  // The whole text, the sound held so far included.
  std::string text();
  bool print(FILE* out);

 private:
  struct Line {
    int stream;
    int64_t pts;
    int64_t duration;
    size_t size;
    std::string hash;
    uint64_t order;  // microseconds, to sort by
  };
  void addSoundBlock(size_t frames);

  MovieTracks movie_;
  VideoTimes times_;
  Rational videoTimeBase_;  // seconds a unit, as a fraction
  int soundStream_;
  size_t soundFrameBytes_;
  std::vector<uint8_t> heldSound_;
  int64_t heldStart_ = 0;  // in samples
  std::vector<Line> lines_;
};

// One stream of a framemd5 text.
struct FrameMd5Stream {
  struct Unit {
    int64_t pts = 0;
    int64_t duration = 0;
    size_t size = 0;
    std::string hash;
  };
  std::string mediaType;  // "video", "audio"
  Rational timeBase{0, 1};  // seconds a unit, as a fraction
  std::vector<Unit> units;

  double seconds(int64_t units) const { return timeBase.den ? double(units) * double(timeBase.num) / double(timeBase.den) : 0; }
};

// The streams of a framemd5 text by index; lines that are not checksum lines
// or headers are passed over.
std::vector<FrameMd5Stream> parseFrameMd5(const std::string& text);
// The first stream of a media type, or null.
const FrameMd5Stream* firstStream(const std::vector<FrameMd5Stream>& streams, const std::string& mediaType);
