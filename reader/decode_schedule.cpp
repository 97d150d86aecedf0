// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/decode_schedule.h"

#include "qtplugin.h"
#include "quicktime/core/time_conversion.h"
#include "reader/reader_family.h"

namespace {

bool hasVideo(const AttributeRecords& records) { return records.videoTrackInfo.duration != 0; }

// Sound whose format could not be read has no sound track in the records.
bool hasSound(const AttributeRecords& records) {
  return records.movieInfo.hasSound && records.audioTrackInfo.kind == SoundTrackKind;
}

bool playsSound(const DecodeSchedule& s, const AttributeRecords& records) {
  return hasSound(records) && !s.soundUnplayable;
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

// True with a frame; false at the end of the video: a step that finds no frame finds none
// after it either (its search came to nothing or to a frame that lasts no time).
bool serveVideo(StreamSource& source, DecodeSchedule& s, const TrackInfo& video, const DecodeOutputs& out) {
  int64_t start = 0, duration = 0;
  const int32_t r = source.nextVideoFrame(s.frameIndex, *out.buffer, *out.size, start, duration);
  ++s.frameIndex;
  if (r == 0) {
    *out.start = uint64_t(start);
    *out.end = uint64_t(start) + uint64_t(duration);
    *out.track = video.trackNumber;
    s.videoNextTime = *out.start;
    return true;
  }
  *out.start = *out.end = s.videoNextTime;
  *out.track = 0;
  endStream(s.videoNextTime, s.videoEnded);
  return false;
}

// True with a block; false at the end of the sound: where it cannot go on, it ends there.
bool serveAudio(StreamSource& source, DecodeSchedule& s, const TrackInfo& sound, const DecodeOutputs& out) {
  SoundBlockTiming block;
  int32_t r = -1;
  for (int attempt = 0; attempt < kSoundAttempts && r == -1; ++attempt)
    r = source.nextAudioBlock(*out.buffer, *out.size, block);
  if (r == 0) {
    // Each block's times are those of the frames it holds, on the movie's timeline.
    *out.start = microseconds(block.firstFrame, block.rate);
    *out.end = microseconds(block.firstFrame + block.frames, block.rate);
    *out.track = sound.trackNumber;
    s.audioNextTime = *out.end;
    return true;
  }
  *out.start = *out.end = s.audioNextTime;
  *out.track = 0;
  endStream(s.audioNextTime, s.audioEnded);
  return false;
}

// `ended`: the request served a stream that ended in it.
int32_t familyResult(ReaderFamilyKind family, const DecodeSchedule& s, const AttributeRecords& records, bool ended) {
  const bool bothEnded = s.videoEnded && s.audioEnded;
  if (family == ReaderFamilyKind::decoder) return bothEnded ? 1 : 0;
  // The player names an ended stream; the sound first when it has ended too.
  if (ended) return s.audioEnded && playsSound(s, records) ? QTPLUGIN_STREAM_AUDIO : QTPLUGIN_STREAM_VIDEO;
  return bothEnded ? QTPLUGIN_STREAM_BOTH : 0;
}

// The reader's two streams as a pass draws on them.
class ReaderStreams final : public StreamSource {
 public:
  explicit ReaderStreams(MovieReader& reader) : reader_(reader) {}
  int32_t nextVideoFrame(int32_t k, uint8_t* destination, int32_t& size, int64_t& start,
                         int64_t& duration) override {
    return reader_.nextVideoFrame(k, destination, size, start, duration);
  }
  int32_t nextAudioBlock(uint8_t* destination, int32_t& size, SoundBlockTiming& block) override {
    int64_t position = 0;
    const int32_t r = reader_.nextAudioBlock(destination, &size, &position);
    if (r == 0) block = reader_.lastSoundBlock();
    return r;
  }

 private:
  MovieReader& reader_;
};

}  // namespace

int32_t startStreams(ReaderFamily& family, int32_t streams) {
  MovieReader& reader = family.reader;
  DecodeSchedule& s = family.schedule;
  const AttributeRecords& records = reader.attributes();
  // A new pass: clocks at 0, nothing ended, the first video request first.
  s = DecodeSchedule();
  if (!reader.isOpen() || !reader.attributesRead()) return -1;
  // A start before the earlier one was stopped (or after one that failed)
  // first releases what that start made.
  reader.stopVideo();
  reader.stopAudio();
  const bool video = hasVideo(records) && (streams & QTPLUGIN_STREAM_VIDEO);
  const bool audio = hasSound(records) && (streams & QTPLUGIN_STREAM_AUDIO);
  // Times are divided by the stream's time scale: one of 0 cannot give any.
  if ((video && records.videoTrackInfo.timeScale <= 0) || (audio && records.audioTrackInfo.timeScale <= 0))
    return -1;
  if (video) {
    if (reader.startVideo(records.movieInfo) != 0) return -1;
  } else {
    endStream(s.videoNextTime, s.videoEnded);
  }
  // Sound that cannot be played leaves the picture to play on alone.
  if (!audio || reader.startAudio(records.audioTrackInfo.trackNumber) != 0) {
    if (audio) {
      reader.stopAudio();
      reader.clearStatus();
      s.soundUnplayable = true;
    }
    endStream(s.audioNextTime, s.audioEnded);
  }
  s.running = true;
  return 0;
}

int32_t stopStreams(ReaderFamily& family, int32_t streams) {
  MovieReader& reader = family.reader;
  const AttributeRecords& records = reader.attributes();
  DecodeSchedule& s = family.schedule;
  if (hasVideo(records) && (streams & QTPLUGIN_STREAM_VIDEO)) reader.stopVideo();
  if (hasSound(records) && (streams & QTPLUGIN_STREAM_AUDIO)) reader.stopAudio();
  // A stopped stream serves nothing more; the pass ends once neither runs.
  if (streams & QTPLUGIN_STREAM_VIDEO) s.videoStopped = true;
  if (streams & QTPLUGIN_STREAM_AUDIO) s.audioStopped = true;
  if (s.videoStopped && s.audioStopped) s.running = false;
  return 0;
}

int32_t releaseFamily(ReaderFamily& family) {
  family.schedule.running = false;
  return family.reader.closeMovie();
}

int32_t decodeNext(DecodeSchedule& s, const AttributeRecords& records, StreamSource& source,
                   ReaderFamilyKind family, const DecodeOutputs& out, int32_t request) {
  if (!s.running || !out.buffer || !*out.buffer || !out.size || !out.track || !out.start || !out.end) return -1;
  if (request == 0) request = s.videoNextTime <= s.audioNextTime ? QTPLUGIN_STREAM_VIDEO : QTPLUGIN_STREAM_AUDIO;
  bool ended = false;
  if (request & QTPLUGIN_STREAM_VIDEO) {
    if (!s.videoEnded && !s.videoStopped && hasVideo(records))
      ended = !serveVideo(source, s, records.videoTrackInfo, out);
  } else if (request & QTPLUGIN_STREAM_AUDIO) {
    if (!s.audioEnded && !s.audioStopped && playsSound(s, records))
      ended = !serveAudio(source, s, records.audioTrackInfo, out);
  }
  return familyResult(family, s, records, ended);
}

int32_t decodeNext(ReaderFamily& family, ReaderFamilyKind kind, const DecodeOutputs& out, int32_t request) {
  ReaderStreams streams(family.reader);
  return decodeNext(family.schedule, family.reader.attributes(), streams, kind, out, request);
}
