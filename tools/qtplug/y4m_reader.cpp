// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/y4m_reader.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// The header line settles what next() needs: the picture size, the chroma layout and, through the
// size of planes_, how many bytes a stored frame takes. Each next() reads a marker line and one
// whole frame into planes_, copies the luma and then crops or averages the chroma to half size
// both ways. Range conversion comes last, on the assembled picture. Frames are read strictly in
// order, so standard input works as well as a file, and once error_ is set no more frames come.
constexpr const char kMagic[] = "YUV4MPEG2";
constexpr int kMaxSide = 16384;

// The 8-bit colour spaces of Y4M: each chroma plane is the picture's size
// divided (rounding up) by `across` and `down`; none for mono.
struct Layout {
  const char* name;
  const char* described;  // empty for the 4:2:0 the host takes
  size_t across, down;
  bool alpha;
};
constexpr Layout kLayouts[] = {
    {"420jpeg", "", 2, 2, false}, {"420paldv", "", 2, 2, false},   {"420mpeg2", "", 2, 2, false},
    {"420", "", 2, 2, false},     {"422", "4:2:2", 2, 1, false},   {"444", "4:4:4", 1, 1, false},
    {"444alpha", "4:4:4 with alpha", 1, 1, true}, {"411", "4:1:1", 4, 1, false}, {"mono", "mono", 0, 0, false},
};

}  // namespace

Y4mReader::Y4mReader(const std::string& path) {
  file_ = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file_) {
    error_ = std::strerror(errno);
    return;
  }
  readHeader();
}

Y4mReader::~Y4mReader() {
  if (file_ && file_ != stdin) std::fclose(file_);
}

bool Y4mReader::readLine(std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(file_)) != EOF;) {
    if (c == '\n') return true;
    // The limit keeps a file without line breaks from being read whole into memory.
    if (line.size() > 4096) return false;
    line.push_back(char(c));
  }
  return false;
}

bool Y4mReader::readHeader() {
  std::string header;
  if (!readLine(header) || header.compare(0, sizeof kMagic - 1, kMagic) != 0) {
    error_ = "not a Y4M file";
    return false;
  }
  std::istringstream fields(header.substr(sizeof kMagic - 1));
  std::string field;
  std::string colourSpace = "420jpeg";
  while (fields >> field) {
    const std::string value = field.substr(1);
    switch (field[0]) {
      case 'W': width_ = std::atoi(value.c_str()); break;
      case 'H': height_ = std::atoi(value.c_str()); break;
      case 'C': colourSpace = value; break;
      case 'F': {
        long long numerator = 0, denominator = 0;
        // A rate counts only if both parts are positive: F30000:1001 is taken, while F0:0 leaves
        // the default of 25:1.
        if (std::sscanf(value.c_str(), "%lld:%lld", &numerator, &denominator) == 2 && numerator > 0 && denominator > 0) {
          rateNumerator_ = numerator;
          rateDenominator_ = denominator;
        }
        break;
      }
      case 'X': fullRange_ = fullRange_ || value == "COLORRANGE=FULL"; break;
      default: break;
    }
  }
  if (width_ < 1 || height_ < 1 || width_ > kMaxSide || height_ > kMaxSide) {
    error_ = "the Y4M picture size is not usable";
    return false;
  }
  const size_t w = size_t(width_), h = size_t(height_);
  const auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                   [&](const Layout& l) { return colourSpace == l.name; });
  if (layout == std::end(kLayouts)) {
    error_ = "the Y4M colour space C" + colourSpace + " is not one of 8-bit 4:2:0, 4:2:2, 4:4:4, 4:1:1 or mono";
    return false;
  }
  converted_ = layout->described;
  if (fullRange_) converted_ += std::string(converted_.empty() ? "" : ", ") + "full range";
  // Rounding up keeps the last odd column: a width of 5 at `across` 2 gives 3 samples. Mono has 0
  // here, which must not be divided by.
  chromaWidth_ = layout->across ? (w + layout->across - 1) / layout->across : 0;
  chromaHeight_ = layout->down ? (h + layout->down - 1) / layout->down : 0;
  const bool alpha = layout->alpha;
  // The alpha plane is dropped later but still has to be read, or the next marker would be looked
  // for in the middle of a frame.
  planes_.resize(w * h * (alpha ? 2 : 1) + 2 * chromaWidth_ * chromaHeight_);
  const long start = std::ftell(file_);
  // A 4 x 4 picture in 4:2:0 takes 16 + 2 x 4 + 6 = 30 bytes, so 300 bytes after the header count
  // as 10 frames. The position must return to `start`, where the first marker is.
  if (file_ != stdin && start >= 0 && std::fseek(file_, 0, SEEK_END) == 0) {
    const long end = std::ftell(file_);
    frameCount_ = (end - start) / long(planes_.size() + 6);  // each frame: "FRAME\n" and its planes
    std::fseek(file_, start, SEEK_SET);
  }
  return true;
}

bool Y4mReader::next(std::vector<uint8_t>& frame) {
  if (!error_.empty()) return false;
  std::string marker;
  if (!readLine(marker)) return false;
  if (marker.compare(0, 5, "FRAME") != 0 || std::fread(planes_.data(), 1, planes_.size(), file_) != planes_.size()) {
    error_ = "a Y4M frame is cut short";
    return false;
  }
  const size_t w = size_t(width_), h = size_t(height_);
  const size_t fileChroma = chromaWidth_ * chromaHeight_;
  const size_t chromaWidth = w / 2, chromaRows = h / 2;
  // 128 is neutral chroma, which is all that mono gets. It also fills bytes that no plane covers
  // at odd sizes: a 5 x 5 picture has 37 bytes, with 2 x 2 chroma planes at 25 and 31.
  frame.assign((w * 3 * h) / 2, 128);
  std::memcpy(frame.data(), planes_.data(), w * h);
  for (size_t plane = 0; plane < 2 && fileChroma > 0; ++plane) {
    const uint8_t* from = planes_.data() + w * h + plane * fileChroma;
    uint8_t* to = frame.data() + (plane == 0 ? w * h : (5 * w * h) / 4);
    if (chromaWidth_ == (w + 1) / 2 && chromaHeight_ == (h + 1) / 2) {
      // The host's layout truncates the chroma planes where the file's rounds them up.
      for (size_t row = 0; row < chromaRows; ++row)
        std::memcpy(to + row * chromaWidth, from + row * chromaWidth_, chromaWidth);
      continue;
    }
    // Each 4:2:0 sample is the mean of the file's samples under its 2 x 2 pixels.
    for (size_t y = 0; y < chromaRows; ++y) {
      for (size_t x = 0; x < chromaWidth; ++x) {
        // Pixel positions are scaled to the file's plane: in 4:2:2 of width 8 the plane is 4 wide,
        // so pixels 2 and 3 both fall in column 1 and that sample counts twice. The row is divided
        // by h before it is multiplied by the plane's width, so that it stays a whole row.
        unsigned sum = 0;
        for (size_t dy = 0; dy < 2; ++dy)
          for (size_t dx = 0; dx < 2; ++dx)
            sum += from[(2 * y + dy) * chromaHeight_ / h * chromaWidth_ + (2 * x + dx) * chromaWidth_ / w];
        to[y * chromaWidth + x] = uint8_t((sum + 2) / 4);
      }
    }
  }
  // Video range, as the host's pictures are: 16 to 235 for Y', 16 to 240 for chroma.
  if (fullRange_) {
    // Adding 127 rounds to nearest: luma 255 becomes 235, and chroma 128 stays 128, so grey stays
    // grey.
    for (size_t i = 0; i < frame.size(); ++i)
      frame[i] = uint8_t(16 + (frame[i] * (i < w * h ? 219u : 224u) + 127) / 255);
  }
  return true;
}
