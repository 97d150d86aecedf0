#include "reader/decode_schedule.h"

#include "quicktime/core/time_conversion.h"
#include "reader/movie_reader.h"

namespace {

bool hasVideo(const AttributeRecords& records) { return records.videoTrackInfo.duration != 0; }

// Sound whose format could not be read has no sound track in the records.
bool hasSound(const AttributeRecords& records) {
  return records.movieInfo.hasSound && records.audioTrackInfo.kind == SoundTrackKind;
}

// Microseconds of `units` at `scale` units a second, in 64 bits; the scale is
// positive in a running pass.
uint64_t microseconds(uint64_t units, uint64_t scale) {
  return qt::mulDiv(units, 1000000, scale, qt::Rounding::down);
}

void endStream(uint64_t& clock, int32_t& ended) {
  clock = EndOfStreamTime;
  ended = 1;
}

struct Served {
  bool served = false;
  int32_t result = 0;
};

Served serveVideo(MovieReader& reader, DecodeSchedule& s, const DecodeOutputs& out) {
  const TrackInfo& video = reader.attributes().videoTrackInfo;
  int64_t start = 0, duration = 0;
  const int32_t r = reader.nextVideoFrame(s.frameIndex, *out.buffer, *out.size, start, duration);
  if (r == 0) {
    *out.start = uint64_t(start);
    *out.end = uint64_t(start) + uint64_t(duration);
    *out.track = video.trackNumber;
    s.videoNextTime = *out.start;
  } else {
    *out.start = *out.end = s.videoNextTime;
    *out.track = 0;
    if (s.frameIndex >= video.frameCount) endStream(s.videoNextTime, s.videoEnded);
  }
  ++s.frameIndex;
  return {true, r};
}

Served serveAudio(MovieReader& reader, DecodeSchedule& s, const DecodeOutputs& out) {
  int64_t position = 0;
  const int32_t r = reader.nextAudioBlock(*out.buffer, out.size, &position);
  if (r == 0) {
    // Each block's times are those of the frames it holds, on the movie's timeline.
    const SoundBlockTiming& block = reader.lastSoundBlock();
    *out.start = microseconds(block.firstFrame, block.rate);
    *out.end = microseconds(block.firstFrame + block.frames, block.rate);
    *out.track = reader.attributes().audioTrackInfo.trackNumber;
    s.audioNextTime = *out.end;
    return {true, r};
  }
  *out.start = *out.end = s.audioNextTime;
  *out.track = 0;
  if (r == 1) endStream(s.audioNextTime, s.audioEnded);
  return {true, r};
}

int32_t familyResult(ReaderFamilyKind family, const DecodeSchedule& s, const AttributeRecords& records,
                     const Served& served) {
  const bool bothEnded = s.videoEnded && s.audioEnded;
  if (family == ReaderFamilyKind::decoder) return bothEnded ? 1 : 0;
  if (served.served && served.result != 0) {
    if (s.audioEnded && hasSound(records)) return kAudioStream;
    if (s.videoEnded && hasVideo(records)) return kVideoStream;
    if (bothEnded) return kBothStreams;
    return served.result;
  }
  return bothEnded ? kBothStreams : 0;
}

}  // namespace

int32_t startStreams(MovieReader& reader, int32_t streams) {
  DecodeSchedule& s = reader.schedule();
  const AttributeRecords& records = reader.attributes();
  // A new pass: clocks at 0, nothing ended, the first video request first.
  s = DecodeSchedule();
  if (!reader.isOpen() || !reader.attributesRead()) return -1;
  // A start before the earlier one was stopped (or after one that failed)
  // first releases what that start made.
  reader.stopVideo();
  reader.stopAudio();
  const bool video = hasVideo(records) && (streams & kVideoStream);
  const bool audio = hasSound(records) && (streams & kAudioStream);
  // Times are divided by the stream's time scale: one of 0 cannot give any.
  if ((video && records.videoTrackInfo.timeScale <= 0) || (audio && records.audioTrackInfo.timeScale <= 0))
    return -1;
  if (video) {
    if (reader.startVideo(records.movieInfo) != 0) return -1;
  } else {
    endStream(s.videoNextTime, s.videoEnded);
  }
  if (audio) {
    if (reader.startAudio(records.audioTrackInfo.trackNumber) != 0) return -1;
  } else {
    endStream(s.audioNextTime, s.audioEnded);
  }
  s.running = true;
  return 0;
}

int32_t stopStreams(MovieReader& reader, int32_t streams) {
  const AttributeRecords& records = reader.attributes();
  DecodeSchedule& s = reader.schedule();
  if (hasVideo(records) && (streams & kVideoStream)) reader.stopVideo();
  if (hasSound(records) && (streams & kAudioStream)) reader.stopAudio();
  // A stopped stream serves nothing more; the pass ends once neither runs.
  if (streams & kVideoStream) s.videoStopped = true;
  if (streams & kAudioStream) s.audioStopped = true;
  if (s.videoStopped && s.audioStopped) s.running = false;
  return 0;
}

int32_t decodeNext(MovieReader& reader, ReaderFamilyKind family, const DecodeOutputs& out, int32_t request) {
  DecodeSchedule& s = reader.schedule();
  if (!s.running || !out.buffer || !*out.buffer || !out.size || !out.track || !out.start || !out.end) return -1;
  const AttributeRecords& records = reader.attributes();
  if (request == 0) request = s.videoNextTime <= s.audioNextTime ? kVideoStream : kAudioStream;
  Served served;
  if (request & kVideoStream) {
    if (!s.videoEnded && !s.videoStopped && hasVideo(records)) served = serveVideo(reader, s, out);
  } else if (request & kAudioStream) {
    if (!s.audioEnded && !s.audioStopped && hasSound(records)) served = serveAudio(reader, s, out);
  }
  return familyResult(family, s, records, served);
}
