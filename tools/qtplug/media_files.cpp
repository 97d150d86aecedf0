// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/media_files.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Writes decoded pictures as Y4M and sound as WAV, and turns a frame rate into the ratio the Y4M
// header carries. Each writer holds an OutputFile: open() writes the header, write() appends, and
// finish() reports whether everything reached the file. The writers use the stream unchecked, so
// open() must have succeeded before write() or WavWriter::finish(). WavWriter also counts its
// bytes, because its header goes out before the lengths are known and is patched at the end.
Rational rationalOf(double value) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(value > 0) || !std::isfinite(value)) return {0, 1};
  // Continued fractions: the first convergent close enough.
  Rational previous{1, 0}, current{int64_t(std::floor(value)), 1};
  double rest = value - std::floor(value);
  // Besides reaching the tolerance, this stops when the remainder is too small to invert, or once
  // the denominator has reached a million; the last step may overshoot that bound.
  while (std::fabs(double(current.num) / double(current.den) - value) > value * 1e-6 && rest > 1e-12 &&
         current.den < 1000000) {
    const double inverse = 1.0 / rest;
    const auto term = int64_t(std::floor(inverse));
    rest = inverse - double(term);
    // Each convergent is the new term times the current one plus the one before. For 2.5, 2/1
    // leaves 0.5, whose inverse gives the term 2, so (2 * 2 + 1) / (2 * 1 + 0) = 5/2.
    const Rational next{term * current.num + previous.num, term * current.den + previous.den};
    previous = current;
    current = next;
  }
  return current;
}

namespace {

bool put16(FILE* f, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return std::fwrite(b, 1, 2, f) == 2;
}
bool put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

constexpr uint16_t kWavePcm = 1;
constexpr uint16_t kWaveExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (the format tag).
constexpr uint8_t kPcmSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The speakers of FFmpeg's default layout for each channel count (mono,
// stereo, 3.0, 4.0, 5.0, 5.1, 6.1, 7.1), as WAVE speaker bits.
constexpr uint32_t kChannelMasks[8] = {0x4, 0x3, 0x7, 0x107, 0x607, 0x60F, 0x70F, 0x63F};
// Stays in both length fields until finish() can replace it.
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

// Copies one chroma plane of (w / 2) x (h / 2) into one of Y4M's rounded-up
// size, repeating the last column and row; grey where the plug-in's plane is empty.
void roundUpPlane(const uint8_t* from, size_t width, size_t height, std::vector<uint8_t>& to) {
  // A 5 x 3 picture has a 2 x 1 plane here and needs 3 x 2 in Y4M.
  const size_t w = width / 2, h = height / 2, outW = (width + 1) / 2, outH = (height + 1) / 2;
  to.assign(outW * outH, 128);
  if (w == 0 || h == 0) return;
  for (size_t row = 0; row < outH; ++row) {
    // Clamping the row makes an odd height read the last row twice.
    const uint8_t* in = from + std::min(row, h - 1) * w;
    uint8_t* out = to.data() + row * outW;
    std::memcpy(out, in, w);
    if (outW > w) out[w] = in[w - 1];
  }
}

}  // namespace

bool OutputFile::open(const std::string& path) {
  close();
  if (path == "-") {
#ifdef _WIN32
    // In text mode Windows would expand every newline byte in the binary data.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    file_ = stdout;
  } else {
    file_ = std::fopen(path.c_str(), "wb");
  }
  return file_ != nullptr;
}

bool OutputFile::close() {
  if (!file_) return true;
  FILE* file = file_;
  // Cleared first, so that the destructor's close() after finish() does nothing.
  file_ = nullptr;
  // The flush brings out errors still hidden in the buffer, and ferror those of earlier writes.
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  return (file == stdout || std::fclose(file) == 0) && written;
}

bool Y4mWriter::open(const std::string& path, int32_t width, int32_t height, Rational rate) {
  width_ = width;
  height_ = height;
  return file_.open(path) && std::fprintf(file_.get(),
                                          "YUV4MPEG2 W%d H%d F%" PRId64 ":%" PRId64
                                          " Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n",
                                          width, height, rate.num, rate.den) > 0;
}

bool Y4mWriter::write(const uint8_t* frame, size_t size) {
  // Cr starts at (5 w h) / 4, as QTPLUGIN_FRAME_BYTES counts.
  const size_t w = size_t(width_), h = size_t(height_), luma = w * h, cr = (5 * w * h) / 4;
  if (size < cr + (w / 2) * (h / 2)) return false;
  if (std::fputs("FRAME\n", file_.get()) < 0 || std::fwrite(frame, 1, luma, file_.get()) != luma) return false;
  for (const uint8_t* plane : {frame + luma, frame + cr}) {
    roundUpPlane(plane, w, h, chroma_);
    if (std::fwrite(chroma_.data(), 1, chroma_.size(), file_.get()) != chroma_.size()) return false;
  }
  return true;
}

bool WavWriter::open(const std::string& path, int32_t channels, int32_t rate, int32_t bits) {
  if (!file_.open(path)) return false;
  FILE* f = file_.get();
  const uint32_t frameBytes = uint32_t(channels) * uint32_t(bits / 8);
  const bool extensible = channels > 2 || bits > 16;
  const uint32_t formatBytes = extensible ? 40 : 16;
  // Twenty bytes run from "RIFF" through the format chunk's length, and eight hold the data
  // chunk's name and length: 44 in all for 16-bit stereo, 68 for the extensible form.
  headerBytes_ = long(20 + formatBytes + 8);
  bool ok = std::fwrite("RIFF", 1, 4, f) == 4 && put32(f, kUnknownLength) && std::fwrite("WAVEfmt ", 1, 8, f) == 8 &&
            put32(f, formatBytes) && put16(f, extensible ? kWaveExtensible : kWavePcm) &&
            put16(f, uint16_t(channels)) && put32(f, uint32_t(rate)) && put32(f, uint32_t(rate) * frameBytes) &&
            put16(f, uint16_t(frameBytes)) && put16(f, uint16_t(bits));
  if (ok && extensible) {
    // The table is indexed from one channel, so channels must be at least 1; above eight no
    // speakers are assigned.
    const uint32_t mask = channels <= 8 ? kChannelMasks[channels - 1] : 0;
    // The extension's 22 bytes are the valid bits (2), the mask (4) and the sub-format (16), which
    // begins with the PCM tag.
    ok = put16(f, 22) && put16(f, uint16_t(bits)) && put32(f, mask) && put16(f, kWavePcm) &&
         std::fwrite(kPcmSubFormatTail, 1, sizeof kPcmSubFormatTail, f) == sizeof kPcmSubFormatTail;
  }
  return ok && std::fwrite("data", 1, 4, f) == 4 && put32(f, kUnknownLength);
}

bool WavWriter::write(const uint8_t* samples, size_t size) {
  dataBytes_ += size;
  return std::fwrite(samples, 1, size, file_.get()) == size;
}

bool WavWriter::finish() {
  FILE* f = file_.get();
  // The 32-bit fields hold what fits; a longer file keeps its data all the same.
  const auto riff = uint32_t(std::min<uint64_t>(dataBytes_ + uint64_t(headerBytes_) - 8, 0xFFFFFFFEu));
  // With a 44-byte header and 1000 bytes of samples, RIFF gets 1036 and data 1000. The caps keep
  // both below the "unknown" mark.
  const auto data = uint32_t(std::min<uint64_t>(dataBytes_, 0xFFFFFFFEu - uint64_t(headerBytes_)));
  // A pipe cannot seek back: its lengths stay "unknown", as ffmpeg leaves them.
  bool ok = true;
  // The data length is the header's last four bytes, hence headerBytes_ - 4.
  if (std::fflush(f) == 0 && std::fseek(f, 4, SEEK_SET) == 0)
    ok = put32(f, riff) && std::fseek(f, headerBytes_ - 4, SEEK_SET) == 0 && put32(f, data);
  // Closing comes first in the test, so the file is closed even when patching failed.
  return file_.close() && ok;
}
