// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/framemd5.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <sstream>

#include "tools/qtplug/md5.h"

namespace {

// A time in units of num/den seconds, rounded.
int64_t toUnits(long double microseconds, const Rational& unit) {
  // With a unit of 1/25 second, 40000 microseconds give 1. Rounding absorbs times cut to whole
  // microseconds: 33367 in units of 1001/30000 also gives 1.
  return std::llround(double(microseconds * (long double)unit.den / ((long double)unit.num * 1e6L)));
}

// The way back from toUnits: 4096 samples at 44100 Hz are 92880 microseconds.
uint64_t microsecondsOf(int64_t units, const Rational& unit) {
  return uint64_t(std::llround(double((long double)units * (long double)unit.num * 1e6L / (long double)unit.den)));
}

std::string layoutName(int32_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + " channels";
}

// 8-bit sound comes widened to 16 bits.
int32_t deliveredBits(const MovieTracks& m) { return m.bits == 8 ? 16 : m.bits; }

}  // namespace

FrameMd5Writer::FrameMd5Writer(const MovieTracks& movie, VideoTimes times)
    : movie_(movie),
      times_(times),
      soundStream_(movie.videoTrack > 0 ? 1 : 0),
      soundFrameBytes_(size_t(std::max(movie.channels, 0)) * size_t(std::max(deliveredBits(movie), 0) / 8)) {
  const Rational rate = rationalOf(movie.frameRate);
  // A unit is the length of one frame, so the rate is turned over: 30000/1001 frames a second
  // gives 1001/30000 seconds.
  videoTimeBase_ = times == VideoTimes::microseconds ? Rational{1, 1000000} : Rational{rate.den, rate.num};
}

// Video becomes a line at once. Sound is held and cut into blocks, so the size of the deliveries
// does not show in the checksums as long as they follow on from each other.
void FrameMd5Writer::add(bool video, uint64_t start, uint64_t end, const uint8_t* data, size_t size) {
  if (video) {
    const int64_t pts = toUnits(start, videoTimeBase_);
    const int64_t duration = times_ == VideoTimes::frames ? 1 : int64_t(end - start);
    // The last value keeps the start in microseconds, the one scale that video and sound lines
    // share for sorting.
    lines_.push_back(Line{0, pts, duration, size, md5Hex(data, size), start});
    return;
  }
  // Both values are needed as divisors below; a movie without usable sound has a frame size of 0
  // and its deliveries are passed over.
  if (soundFrameBytes_ == 0 || movie_.sampleRate <= 0) return;
  const Rational sample{1, movie_.sampleRate};
  // With 1000 frames held from sample 0, a delivery at 1000 is appended, while one at 1200 first
  // closes a short block of 1000.
  const int64_t first = toUnits(start, sample);
  // A delivery that does not follow on from the sound held starts a block of its own.
  if (!heldSound_.empty() && first != heldStart_ + int64_t(heldSound_.size() / soundFrameBytes_))
    addSoundBlock(heldSound_.size() / soundFrameBytes_);
  // The start is taken over only when nothing is held; otherwise it must stay with the oldest
  // sample.
  if (heldSound_.empty()) heldStart_ = first;
  heldSound_.insert(heldSound_.end(), data, data + size);
  while (heldSound_.size() >= size_t(kChecksumBlockFrames) * soundFrameBytes_) addSoundBlock(kChecksumBlockFrames);
}

// Cuts the block from the front of the held sound, which must contain at least that many frames.
// The start moves on with it, so what remains keeps its right time.
void FrameMd5Writer::addSoundBlock(size_t frames) {
  const size_t bytes = frames * soundFrameBytes_;
  const Rational sample{1, movie_.sampleRate};
  lines_.push_back(Line{soundStream_, heldStart_, int64_t(frames), bytes, md5Hex(heldSound_.data(), bytes),
                        microsecondsOf(heldStart_, sample)});
  heldSound_.erase(heldSound_.begin(), heldSound_.begin() + std::ptrdiff_t(bytes));
  heldStart_ += int64_t(frames);
}

std::string FrameMd5Writer::text() {
  // The remainder becomes a last, shorter block. A second call adds no line, but sound added after
  // this one starts a new block wherever this one ended.
  if (!heldSound_.empty()) addSoundBlock(heldSound_.size() / soundFrameBytes_);
  std::string out = "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: qtplug\n";
  char line[256];
  if (movie_.videoTrack > 0) {
    std::snprintf(line, sizeof line, "#tb 0: %" PRId64 "/%" PRId64 "\n#media_type 0: video\n#codec_id 0: rawvideo\n",
                  videoTimeBase_.num, videoTimeBase_.den);
    out += line;
    std::snprintf(line, sizeof line, "#dimensions 0: %dx%d\n#sar 0: 1/1\n", movie_.width, movie_.height);
    out += line;
  }
  if (movie_.audioTrack > 0) {
    const int s = soundStream_;
    std::snprintf(line, sizeof line, "#tb %d: 1/%d\n#media_type %d: audio\n#codec_id %d: pcm_s%dle\n#sample_rate %d: %d\n",
                  s, movie_.sampleRate, s, s, deliveredBits(movie_), s, movie_.sampleRate);
    out += line;
    out += "#channel_layout_name " + std::to_string(s) + ": " + layoutName(movie_.channels) + "\n";
  }
  out += "#stream#, dts,        pts, duration,     size, hash\n";
  // Sorting pointers leaves lines_ in delivery order and copies no hashes; they hold because
  // lines_ does not grow from here on.
  std::vector<const Line*> sorted;
  for (const Line& l : lines_) sorted.push_back(&l);
  // At equal times video, as stream 0, comes before sound, and lines equal in both keep their
  // delivery order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Line* a, const Line* b) {
    return a->order != b->order ? a->order < b->order : a->stream < b->stream;
  });
  for (const Line* l : sorted) {
    // The same value fills the dts and pts columns.
    std::snprintf(line, sizeof line, "%d, %10" PRId64 ", %10" PRId64 ", %8" PRId64 ", %8zu, %s\n", l->stream, l->pts,
                  l->pts, l->duration, l->size, l->hash.c_str());
    out += line;
  }
  return out;
}

bool FrameMd5Writer::print(FILE* out) {
  const std::string all = text();
  // The flush is part of the result, since a full disk may show only when the buffer is written
  // out.
  return std::fwrite(all.data(), 1, all.size(), out) == all.size() && std::fflush(out) == 0;
}

std::vector<FrameMd5Stream> parseFrameMd5(const std::string& text) {
  // More streams than any movie of ours maps: the rest is not a checksum text.
  constexpr int kMostStreams = 64;
  std::vector<FrameMd5Stream> streams;
  // An index past the end creates the streams before it as well, left empty. The pointer is good
  // only until the next resize, so each caller uses it at once.
  auto stream = [&](int index) -> FrameMd5Stream* {
    if (index < 0 || index >= kMostStreams) return nullptr;
    if (size_t(index) >= streams.size()) streams.resize(size_t(index) + 1);
    return &streams[size_t(index)];
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    int index = -1;
    int64_t num = 0, den = 0, dts = 0;
    char word[64] = "";
    FrameMd5Stream::Unit unit;
    char hash[65] = "";
    // The patterns are tried in turn, and a line counts only if every field was read. The widths
    // 63 and 64 leave room for the terminator in their buffers.
    if (std::sscanf(line.c_str(), "#tb %d: %" SCNd64 "/%" SCNd64, &index, &num, &den) == 3) {
      if (FrameMd5Stream* s = stream(index)) s->timeBase = {num, den};
    } else if (std::sscanf(line.c_str(), "#media_type %d: %63s", &index, word) == 2) {
      if (FrameMd5Stream* s = stream(index)) s->mediaType = word;
    } else if (std::sscanf(line.c_str(), "%d, %" SCNd64 ", %" SCNd64 ", %" SCNd64 ", %zu, %64s", &index, &dts, &unit.pts,
                           &unit.duration, &unit.size, hash) == 6) {
      unit.hash = hash;
      if (FrameMd5Stream* s = stream(index)) s->units.push_back(unit);
    }
  }
  return streams;
}

// The pointer leads into the caller's vector and lasts no longer than its elements.
const FrameMd5Stream* firstStream(const std::vector<FrameMd5Stream>& streams, const std::string& mediaType) {
  for (const FrameMd5Stream& s : streams)
    if (s.mediaType == mediaType) return &s;
  return nullptr;
}
