/*
 * Parses a Y4M header, then reads one frame at a time and repacks it for the host. The header
 * fixes the size of planes_, which next() refills on each call. An error from the constructor or
 * from a broken frame stays in error_ and makes further calls to next() return false.
 */
#include "tools/qtplug/y4m_reader.h"

#include <cstring>
#include <sstream>

namespace {

constexpr const char kMagic[] = "YUV4MPEG2";
constexpr int kMaxSide = 16384;

}  // namespace

Y4mReader::Y4mReader(const std::string& path) {
  file_ = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file_) {
    error_ = "cannot open " + path;
    return;
  }
  readHeader();
}

Y4mReader::~Y4mReader() {
  // Standard input was not opened here, so it stays open.
  if (file_ && file_ != stdin) std::fclose(file_);
}

bool Y4mReader::readLine(std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(file_)) != EOF;) {
    if (c == '\n') return true;
    // The limit stops binary data without a line break from being gathered endlessly.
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
  // Holds when the header has no C field.
  std::string colourSpace = "420jpeg";
  while (fields >> field) {
    const std::string value = field.substr(1);
    switch (field[0]) {
      case 'W': width_ = std::atoi(value.c_str()); break;
      case 'H': height_ = std::atoi(value.c_str()); break;
      case 'C': colourSpace = value; break;
      case 'F': {
        long long numerator = 0, denominator = 0;
        // A rate that is malformed or not positive, such as 0:0, leaves the default of 25/1.
        if (std::sscanf(value.c_str(), "%lld:%lld", &numerator, &denominator) == 2 && numerator > 0 && denominator > 0) {
          rateNumerator_ = numerator;
          rateDenominator_ = denominator;
        }
        break;
      }
      default: break;
    }
  }
  if (width_ < 1 || height_ < 1 || width_ > kMaxSide || height_ > kMaxSide) {
    error_ = "the Y4M picture size is not usable";
    return false;
  }
  if (colourSpace.compare(0, 3, "420") != 0) {
    error_ = "the Y4M file is not 4:2:0 (C" + colourSpace + ")";
    return false;
  }
  // A 5 × 3 picture has chroma planes of 3 × 2, so the file stores 15 + 2 * 6 = 27 bytes.
  const size_t chroma = size_t((width_ + 1) / 2) * size_t((height_ + 1) / 2);
  planes_.resize(size_t(width_) * size_t(height_) + 2 * chroma);
  const long start = std::ftell(file_);
  // On standard input, or where seeking fails, frameCount_ stays -1. Otherwise the position must
  // return to start, where the first frame begins.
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
  // The host's layout truncates the chroma planes where the file's rounds them up.
  const size_t w = size_t(width_), h = size_t(height_);
  const size_t fileChromaWidth = (w + 1) / 2, fileChroma = fileChromaWidth * ((h + 1) / 2);
  const size_t chromaWidth = w / 2, chromaRows = h / 2;
  // For 5 × 3 this is 22 bytes, with Cb at 15 and Cr at 18, each 2 × 1. The bytes the copies don't
  // reach keep 128, neutral chroma.
  frame.assign((w * 3 * h) / 2, 128);
  std::memcpy(frame.data(), planes_.data(), w * h);
  for (size_t plane = 0; plane < 2; ++plane) {
    const uint8_t* from = planes_.data() + w * h + plane * fileChroma;
    uint8_t* to = frame.data() + (plane == 0 ? w * h : (5 * w * h) / 4);
    // Copied row by row because for an odd width the file's rows are one byte longer than the
    // host's.
    for (size_t row = 0; row < chromaRows; ++row)
      std::memcpy(to + row * chromaWidth, from + row * fileChromaWidth, chromaWidth);
  }
  return true;
}
