#include "tools/qtplug/media_files.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "tools/qtplug/md5.h"

Rational rationalOf(double value) {
  if (!(value > 0) || !std::isfinite(value)) return {0, 1};
  // Continued fractions: the first convergent close enough.
  Rational previous{1, 0}, current{int64_t(std::floor(value)), 1};
  double rest = value - std::floor(value);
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
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return std::fwrite(b, 1, 2, f) == 2;
}
bool put32(FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

int64_t toUnits(uint64_t microseconds, int64_t num, int64_t den) {
  // units of den/num seconds: microseconds × num / (den × 10^6), rounded
  const long double units = (long double)microseconds * (long double)num / ((long double)den * 1e6L);
  return int64_t(std::llround(double(units)));
}

const char* layoutName(int32_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return nullptr;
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
  const bool ok = std::fseek(f, 4, SEEK_SET) == 0 && put32(f, data + 36) && std::fseek(f, 40, SEEK_SET) == 0 &&
                  put32(f, data);
  return std::fclose(file_.release()) == 0 && ok;
}

FrameMd5Writer::FrameMd5Writer(const StreamLayout& video, const StreamLayout& audio) : video_(video), audio_(audio) {}

void FrameMd5Writer::add(bool video, uint64_t start, uint64_t end, const uint8_t* data, size_t size) {
  Line line{};
  line.stream = video || !video_.present ? 0 : 1;
  line.size = size;
  line.hash = md5Hex(data, size);
  line.order = start;
  if (video) {
    line.pts = toUnits(start, video_.rate.num, video_.rate.den);
    line.duration = 1;
  } else {
    line.pts = toUnits(start, audio_.sampleRate, 1);
    line.duration = toUnits(end, audio_.sampleRate, 1) - line.pts;
  }
  lines_.push_back(line);
}

bool FrameMd5Writer::print(FILE* out) const {
  std::fprintf(out, "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: qtplug\n");
  int stream = 0;
  if (video_.present) {
    std::fprintf(out, "#tb %d: %" PRId64 "/%" PRId64 "\n#media_type %d: video\n#codec_id %d: rawvideo\n", stream,
                 video_.rate.den, video_.rate.num, stream, stream);
    std::fprintf(out, "#dimensions %d: %dx%d\n#sar %d: 1/1\n", stream, video_.width, video_.height, stream);
    ++stream;
  }
  if (audio_.present) {
    const int bits = audio_.bits == 8 ? 16 : audio_.bits;
    std::fprintf(out, "#tb %d: 1/%d\n#media_type %d: audio\n#codec_id %d: pcm_s%dle\n#sample_rate %d: %d\n", stream,
                 audio_.sampleRate, stream, stream, bits, stream, audio_.sampleRate);
    if (const char* name = layoutName(audio_.channels))
      std::fprintf(out, "#channel_layout_name %d: %s\n", stream, name);
    else
      std::fprintf(out, "#channel_layout_name %d: %d channels\n", stream, audio_.channels);
  }
  std::fprintf(out, "#stream#, dts,        pts, duration,     size, hash\n");
  std::vector<const Line*> sorted;
  for (const Line& line : lines_) sorted.push_back(&line);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Line* a, const Line* b) {
    return a->order != b->order ? a->order < b->order : a->stream < b->stream;
  });
  for (const Line* l : sorted)
    std::fprintf(out, "%d, %10" PRId64 ", %10" PRId64 ", %8" PRId64 ", %8zu, %s\n", l->stream, l->pts, l->pts,
                 l->duration, l->size, l->hash.c_str());
  return std::fflush(out) == 0;
}
