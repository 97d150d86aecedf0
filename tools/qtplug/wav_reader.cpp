// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/wav_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Opening walks the file's chunks up to the first byte of sound and leaves the file positioned
// there, so that next() only has to read on. The constructor fixes the format once and sets left_,
// the count of sound bytes still unread. next() lowers that count block by block, either copying
// the bytes or reducing each sample to 16 bits. A failed opening leaves its message in error_, and
// next() then returns false.
uint32_t little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

// One sample of the file as a 16-bit value.
int16_t sixteenBits(const uint8_t* p, int bytes, bool floating) {
  if (floating) {
    double value = 0;
    if (bytes == 4) {
      const uint32_t bits = little32(p);
      float f;
      std::memcpy(&f, &bits, 4);
      value = f;
    } else {
      const uint64_t bits = uint64_t(little32(p)) | uint64_t(little32(p + 4)) << 32;
      std::memcpy(&value, &bits, 8);
    }
    // Full scale needs the clamp: 0.5 becomes 16384, but 1.0 becomes 32768, one more than int16_t
    // holds, and ends as 32767. NaN is replaced by 0 because clamp would let it through, and
    // converting it to an integer is undefined.
    const double scaled = std::nearbyint(value * 32768.0);
    return int16_t(std::isnan(scaled) ? 0 : std::clamp(scaled, -32768.0, 32767.0));
  }
  // Samples are little-endian, so the top 16 bits are the last two bytes: 24-bit 0x123456 is
  // stored as 56 34 12, and reading from p + 1 gives 0x1234. The lower bits are dropped without
  // rounding.
  return int16_t(little16(p + bytes - 2));
}

}  // namespace

WavReader::WavReader(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error_ = std::strerror(errno);
    return;
  }
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    error_ = "not a WAV file";
    return;
  }
  uint16_t tag = 0;
  int fileBits = 0;
  for (uint8_t chunk[8]; std::fread(chunk, 1, 8, file_) == 8;) {
    const uint32_t size = little32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      uint8_t format[40] = {};
      const size_t read = std::min<size_t>(size, sizeof format);
      if (std::fread(format, 1, read, file_) != read) break;
      tag = little16(format);
      // WAVE_FORMAT_EXTENSIBLE names the format in the first two bytes of its sub-format.
      if (tag == kExtensible && size >= 40) tag = little16(format + 24);
      channels_ = little16(format + 2);
      rate_ = int(little32(format + 4));
      fileBits = little16(format + 14);
      std::fseek(file_, long(size - read + (size & 1)), SEEK_CUR);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      left_ = size;
      break;
    } else {
      std::fseek(file_, long(size + (size & 1)), SEEK_CUR);
    }
  }
  floating_ = tag == kFloat;
  const bool integer = tag == kPcm && (fileBits == 8 || fileBits == 16 || fileBits == 24 || fileBits == 32);
  const bool floats = floating_ && (fileBits == 32 || fileBits == 64);
  if ((!integer && !floats) || channels_ < 1 || channels_ > 8 || rate_ < 1) {
    error_ = "the WAV file is not 8, 16, 24 or 32-bit PCM or 32 or 64-bit float, of 1 to 8 channels";
    return;
  }
  fileSampleBytes_ = fileBits / 8;
  bits_ = fileBits == 8 ? 8 : 16;
  if (fileBits > 16 || floating_) converted_ = std::to_string(fileBits) + (floating_ ? "-bit float" : "-bit PCM");
  if (left_ == 0)
    error_ = "the WAV file has no sound";
  else
    frames_ = left_ / uint64_t(channels_ * fileSampleBytes_);
}

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
}

bool WavReader::next(std::vector<uint8_t>& block, size_t bytes) {
  if (!error_.empty() || left_ == 0) return false;
  block.assign(bytes, bits_ == 8 ? 0x80 : 0);
  const size_t fileFrameBytes = size_t(channels_ * fileSampleBytes_);
  // `bytes` counts converted sound and has to become a length in the file. For 24-bit stereo, 4096
  // bytes are 1024 frames of 4 bytes, which take 1024 x 6 = 6144 bytes of the file.
  const size_t wanted = size_t(std::min<uint64_t>(left_, bytes / size_t(frameBytes()) * fileFrameBytes));
  raw_.resize(wanted);
  const size_t got = std::fread(raw_.data(), 1, wanted, file_);
  // A short read ends the sound even if the chunk's size promised more; the rest of the block
  // keeps its silence.
  left_ = got < wanted ? 0 : left_ - got;
  if (converted_.empty()) {
    std::memcpy(block.data(), raw_.data(), got);
  } else {
    for (size_t in = 0, out = 0; in + size_t(fileSampleBytes_) <= got; in += size_t(fileSampleBytes_), out += 2) {
      const auto sample = uint16_t(sixteenBits(raw_.data() + in, fileSampleBytes_, floating_));
      block[out] = uint8_t(sample);
      block[out + 1] = uint8_t(sample >> 8);
    }
  }
  return got > 0;
}
