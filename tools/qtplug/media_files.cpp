/*
 * Turns a frame rate into a fraction and writes pictures and sound to disk. For both writers
 * open() must succeed before write(), which uses the file pointer without testing it. A Y4M file
 * is complete after its last frame, while a WAV file starts with zero lengths that finish() goes
 * back to fill in from the bytes write() has counted.
 */
#include "tools/qtplug/media_files.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

Rational rationalOf(double value) {
  // Written as a negation so that NaN fails it too and yields 0/1.
  if (!(value > 0) || !std::isfinite(value)) return {0, 1};
  // Continued fractions: the first convergent close enough.
  Rational previous{1, 0}, current{int64_t(std::floor(value)), 1};
  double rest = value - std::floor(value);
  // 12.5 starts as 12/1 with rest 0.5; the next term is 2, giving (2 * 12 + 1) / (2 * 1 + 0) =
  // 25/2. The test on rest stops the loop before 1.0 / rest could divide by zero.
  while (std::fabs(double(current.num) / double(current.den) - value) > value * 1e-6 && rest > 1e-12 &&
         current.den < 1000000) {
    const double inverse = 1.0 / rest;
    const auto term = int64_t(std::floor(inverse));
    rest = inverse - double(term);
    const Rational next{term * current.num + previous.num, term * current.den + previous.den};
    previous = current;
    current = next;
  }
  return current;
}

namespace {

bool put16(FILE* f, uint16_t v) {
  // Shifting fixes the byte order whatever the machine's own: 0x1234 is stored as 34 12.
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return std::fwrite(b, 1, 2, f) == 2;
}
bool put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

bool Y4mWriter::open(const std::string& path, int32_t width, int32_t height, Rational rate) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  return file_ && std::fprintf(file_.get(),
                               "YUV4MPEG2 W%d H%d F%" PRId64 ":%" PRId64
                               " Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n",
                               width, height, rate.num, rate.den) > 0;
}

bool Y4mWriter::write(const uint8_t* frame, size_t size) {
  return std::fputs("FRAME\n", file_.get()) >= 0 && std::fwrite(frame, 1, size, file_.get()) == size;
}

bool WavWriter::open(const std::string& path, int32_t channels, int32_t rate, int32_t bits) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) return false;
  FILE* f = file_.get();
  const uint32_t frameBytes = uint32_t(channels) * uint32_t(bits / 8);
  // The header takes 44 bytes, with the lengths at offsets 4 and 40 left zero for now. Stereo
  // 16-bit sound at 48000 Hz has frameBytes 4 and 192000 bytes a second.
  return std::fwrite("RIFF", 1, 4, f) == 4 && put32(f, 0) && std::fwrite("WAVEfmt ", 1, 8, f) == 8 &&
         put32(f, 16) && put16(f, 1) && put16(f, uint16_t(channels)) && put32(f, uint32_t(rate)) &&
         put32(f, uint32_t(rate) * frameBytes) && put16(f, uint16_t(frameBytes)) && put16(f, uint16_t(bits)) &&
         std::fwrite("data", 1, 4, f) == 4 && put32(f, 0);
}

bool WavWriter::write(const uint8_t* samples, size_t size) {
  dataBytes_ += size;
  return std::fwrite(samples, 1, size, file_.get()) == size;
}

bool WavWriter::finish() {
  FILE* f = file_.get();
  // The 32-bit fields hold what fits; a longer file keeps its data all the same.
  const auto data = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
  // 36 is the header without its first 8 bytes, so 1000 bytes of sound store 1036 and 1000.
  const bool ok = std::fseek(f, 4, SEEK_SET) == 0 && put32(f, data + 36) && std::fseek(f, 40, SEEK_SET) == 0 &&
                  put32(f, data);
  // The close comes first in the expression so that it happens even when ok is false, and
  // release() keeps the destructor from closing again.
  return std::fclose(file_.release()) == 0 && ok;
}
