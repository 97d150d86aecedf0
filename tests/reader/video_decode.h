// SPDX-License-Identifier: LGPL-2.1-or-later
// Decoding a movie's video stream through a reader, and the same movie
// through ffmpeg, for the video tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MovieReader;

namespace videotest {

// Runs the attribute query on the reader's open movie, as a host does before
// it starts the streams; false when it fails.
bool queryAttributes(MovieReader& reader);

struct Frame {
  std::vector<uint8_t> bytes;  // planar 4:2:0, as the host receives it
  int64_t start = 0;           // microseconds
  int64_t duration = 0;
};

struct DecodedVideo {
  bool opened = false;
  int32_t startResult = -1;
  int32_t width = 0, height = 0;
  int32_t timeScale = 0;   // of the video media
  int32_t frameCount = 0;  // the attribute query's
  std::vector<Frame> frames;
  std::vector<int32_t> results;  // of every request, the last one included
};

// Opens the movie, asks its attributes, starts the video stream and requests
// frames until the stream ends (result 1) or `maxFrames` were delivered.
DecodedVideo decodeVideo(const std::string& path, size_t maxFrames = 100000);

// ffmpeg's decode of the first video stream (rotated as its matrix says, as
// ffmpeg does by default) in the host's 4:2:0 layout: with `through`
// "uyvy422", taken to packed 4:2:2 and then through the reader's own '2vuy'
// to 4:2:0 step; with "yuv420p", ffmpeg's own 4:2:0, whose chroma the reader
// should give back unchanged. `filter`, when not empty, is an ffmpeg filter
// chain applied first. The frames' presentation times (ffprobe's best effort
// timestamps) in microseconds go to `times` when it is given.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int32_t w, int32_t h,
                                               const std::string& through, std::vector<double>* times = nullptr,
                                               const std::string& filter = "");

// A 4:2:0 frame's three planes.
struct Planes {
  std::vector<uint8_t> luma, cb, cr;
};
Planes planesOf(const std::vector<uint8_t>& frame, int32_t w, int32_t h);

// Peak signal-to-noise ratio in dB of two planes of equal size; 99 when equal.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace videotest
