/*
 * Walks the chunks of a RIFF file up to its sound data, then hands that out in blocks of the size
 * asked for. The constructor leaves the file at the first sample and next() reads on from there,
 * counting left_ down. An error set by the constructor makes next() return false.
 */
#include "tools/qtplug/wav_reader.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint16_t kPcm = 1;
constexpr uint16_t kExtensible = 0xFFFE;

}  // namespace

WavReader::WavReader(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error_ = "cannot open " + path;
    return;
  }
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    error_ = "not a WAV file";
    return;
  }
  bool haveFormat = false;
  for (uint8_t chunk[8]; std::fread(chunk, 1, 8, file_) == 8;) {
    const uint32_t size = little32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      uint8_t format[16];
      if (std::fread(format, 1, 16, file_) != 16) break;
      const uint16_t tag = little16(format);
      channels_ = little16(format + 2);
      rate_ = int(little32(format + 4));
      bits_ = little16(format + 14);
      haveFormat = tag == kPcm || tag == kExtensible;
      // Chunks are padded to an even length, so after the 16 bytes read, a size of 17 skips 2
      // more.
      std::fseek(file_, long(size - 16 + (size & 1)), SEEK_CUR);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      left_ = size;
      // Stopping here keeps the file position at the sound; the format must therefore come before
      // it.
      break;
    } else {
      std::fseek(file_, long(size + (size & 1)), SEEK_CUR);
    }
  }
  if (!haveFormat || (bits_ != 8 && bits_ != 16) || channels_ < 1 || channels_ > 8 || rate_ < 1)
    error_ = "the WAV file is not 8 or 16-bit PCM of 1 to 8 channels";
  else if (left_ == 0)
    error_ = "the WAV file has no sound";
  else
    frames_ = left_ / uint64_t(frameBytes());
}

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
}

bool WavReader::next(std::vector<uint8_t>& block, size_t bytes) {
  if (!error_.empty() || left_ == 0) return false;
  // Filling the block first leaves silence behind a short read; unsigned 8-bit samples rest at
  // 0x80.
  block.assign(bytes, bits_ == 8 ? 0x80 : 0);
  // Rounds down to whole frames: with 4-byte frames, a request for 1002 bytes reads at most 1000.
  const size_t wanted = size_t(std::min<uint64_t>(left_, bytes / size_t(frameBytes()) * size_t(frameBytes())));
  const size_t got = std::fread(block.data(), 1, wanted, file_);
  left_ = got < wanted ? 0 : left_ - got;
  return got > 0;
}
