// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads a YUV4MPEG2 (Y4M) file frame by frame, as the host's 4:2:0
// pictures: 8-bit 4:2:0 as it is, 4:2:2, 4:4:4 (its alpha dropped), 4:1:1
// and mono converted, and full range brought to video range.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Y4mReader {
 public:
  // Opens `path` and reads its header; check error() afterwards.
  explicit Y4mReader(const std::string& path);
  ~Y4mReader();
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  const std::string& error() const { return error_; }
  // Empty, or what next() converts to 4:2:0 of video range ("4:2:2", "mono, full range").
  const std::string& converted() const { return converted_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Frames a second as a fraction.
  int64_t rateNumerator() const { return rateNumerator_; }
  int64_t rateDenominator() const { return rateDenominator_; }
  // Frames the file holds, counted from its size; -1 when it cannot tell (a pipe).
  int64_t frameCount() const { return frameCount_; }

  // The next picture in the host's layout: Y' (w × h), then Cb and Cr
  // ((w / 2) × (h / 2) each), (w × 3h) / 2 bytes in all. False at the end or
  // on a malformed frame (then error() says so).
  bool next(std::vector<uint8_t>& frame);

 private:
  bool readHeader();
  bool readLine(std::string& line);

  FILE* file_ = nullptr;
  std::string error_;
  std::string converted_;
  size_t chromaWidth_ = 0, chromaHeight_ = 0;  // of each chroma plane in the file
  int width_ = 0, height_ = 0;
  int64_t rateNumerator_ = 25, rateDenominator_ = 1;
  int64_t frameCount_ = -1;
  bool fullRange_ = false;
  std::vector<uint8_t> planes_;  // one frame as the file stores it
};
