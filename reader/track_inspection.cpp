// SPDX-License-Identifier: LGPL-2.1-or-later
// What a reader reports about one track of its open movie.
#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/length_prefixed_string.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_description.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/core/time_conversion.h"
#include "reader/audio_format_name.h"
#include "reader/movie_reader.h"
#include "reader/sound_format.h"
#include "reader/track_frame_count.h"

namespace {

// The first movie time in [start, end), within one edit, at which the track
// shows media time `mediaTime` or later; `end` when it shows none. Media times
// do not go back within an edit.
TimeValue reaching(Track track, TimeValue start, TimeValue end, int64_t mediaTime) {
  while (start < end) {
    const TimeValue middle = start + (end - start) / 2;
    if (TrackTimeToMediaTime(middle, track) >= mediaTime)
      end = middle;
    else
      start = middle + 1;
  }
  return start;
}

// The movie time during which the track's edits show its media: each edit
// that is not empty, cut to the media times the media shows. Those start where
// its first sample starts to show and last as long as its samples' durations
// add up to; an edit that runs past them, or starts before them, shows nothing
// there.
int64_t playedLength(Track track) {
  const Media media = GetTrackMedia(track);
  const int64_t from = GetMediaDisplayStartTime(media);
  const int64_t length = GetMediaDecodeDuration(media);
  const int64_t to = from > std::numeric_limits<int64_t>::max() - length ? std::numeric_limits<int64_t>::max()
                                                                           : from + length;
  int64_t played = 0;
  TimeValue time = 0;
  TimeValue duration = 0;
  GetTrackNextInterestingTime(track, nextTimeTrackEdit | nextTimeEdgeOK, 0, kFixedOne, &time, &duration);
  while (time >= 0) {
    if (TrackTimeToMediaTime(time, track) >= 0) {
      const auto end = TimeValue(std::min<int64_t>(int64_t(time) + duration, std::numeric_limits<TimeValue>::max()));
      played += reaching(track, time, end, to) - reaching(track, time, end, from);
    }
    GetTrackNextInterestingTime(track, nextTimeTrackEdit, time, kFixedOne, &time, &duration);
  }
  return played;
}

// The media time units the track's edits play. Edits that play the whole
// media once, to within the rounding of the movie's time scale, count as
// playing `mediaDuration` exactly, so that an unedited track reports its media.
int64_t editedDuration(Track track, int64_t mediaDuration, int32_t mediaScale) {
  const TimeScale movieScale = GetMovieTimeScale(GetTrackMovie(track));
  if (movieScale <= 0 || mediaScale <= 0 || mediaDuration < 0) return mediaDuration;
  const uint64_t played = uint64_t(playedLength(track));
  const uint64_t whole = uint64_t(mediaDuration);
  const uint64_t low = qt::mulDiv(whole, uint64_t(movieScale), uint64_t(mediaScale), qt::Rounding::down);
  const uint64_t high = qt::mulDiv(whole, uint64_t(movieScale), uint64_t(mediaScale), qt::Rounding::up);
  if (played >= low && played <= high) return mediaDuration;
  const uint64_t edited = qt::mulDiv(played, uint64_t(mediaScale), uint64_t(movieScale), qt::Rounding::down);
  return int64_t(std::min<uint64_t>(edited, std::numeric_limits<int64_t>::max()));
}

// A video or sound media that has samples, a description to read them by,
// and a first sample that lies whole in the file. One without (a recorder
// whose camera failed leaves such a track beside good sound; a file cut short
// may hold none of a track's samples) is passed over as though it were
// absent, so that it cannot hide the other tracks; its duration of 0 keeps
// its stream from starting.
bool playable(Media media) {
  const qt::UniqueHandle description(NewHandle(0)), data(NewHandle(0));
  if (!description || !data || GetMediaSampleCount(media) <= 0) return false;
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description.get()));
  return GetMoviesError() == noErr && GetMediaSample(media, data.get(), 0, nullptr, 0, nullptr, nullptr, nullptr,
                                                     nullptr, 1, nullptr, nullptr) == noErr;
}

}  // namespace

int32_t MovieReader::readTrackInfo(TrackInfo& out, int32_t number) {
  if (lastError != noErr || !movie || number < 1 || size_t(number) > tracks.size()) return -1;
  out.trackNumber = number;
  Media media = medias[size_t(number) - 1];
  if (!media) return 0;
  OSType mediaType = 0;
  GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);
  readMediaName(out, media);
  const bool video = mediaType == fourcc("vide"), sound = mediaType == fourcc("soun");
  if ((video || sound) && !playable(media)) return 0;
  if (video) readVideoTrack(out, tracks[size_t(number) - 1], media);
  if (sound) readSoundTrack(out, media);
  // A record that memory ran out for is not the track's: it fails the query
  // rather than report less than the track holds.
  return lastError == memFullErr ? -1 : 0;
}

void MovieReader::readMediaName(TrackInfo& out, Media media) {
  Str255 name = {0};
  lastError = OSErr(MediaGetName(GetMediaHandler(media), name, 0, nullptr));
  if (name[0] > 0) fillNameField(out.mediaName, reinterpret_cast<const char*>(name + 1), name[0]);
}

void MovieReader::readMediaTiming(TrackInfo& out, Media media) {
  out.duration = GetMediaDuration64(media);
  out.timeScale = GetMediaTimeScale(media);
  TimeValue duration = 0;
  lastError = GetMediaSample(media, nullptr, 0, nullptr, 0, nullptr, &duration, nullptr, nullptr, 0, nullptr,
                             nullptr);
  out.sampleDuration = duration;
}

void MovieReader::readVideoTrack(TrackInfo& out, Track track, Media media) {
  out.kind = VideoTrackKind;
  readMediaTiming(out, media);
  out.frameCount = trackFrameCount(track);
  out.editedDuration = editedDuration(track, out.duration, out.timeScale);
  // One frame's share of what the edits play: the media's duration for an unedited track.
  const int64_t share = out.frameCount > 0 ? out.editedDuration / out.frameCount : out.sampleDuration;
  frameDuration = int32_t(std::min<int64_t>(share, std::numeric_limits<int32_t>::max()));
  readCompressorName(out, media);
}

void MovieReader::readCompressorName(TrackInfo& out, Media media) {
  const qt::UniqueHandle data(NewHandle(0));
  const qt::UniqueHandle description(NewHandleClear(16));
  if (!data || !description) {
    lastError = MemError();
    return;
  }
  const auto descriptionHandle = reinterpret_cast<SampleDescriptionHandle>(description.get());
  long size = 0, descriptionIndex = 0, count = 0;
  TimeValue sampleTime = 0, duration = 0;
  short flags = 0;
  lastError = GetMediaSample(media, data.get(), 0, &size, 0, &sampleTime, &duration, descriptionHandle,
                             &descriptionIndex, 1, &count, &flags);
  GetMediaSampleDescription(media, descriptionIndex, descriptionHandle);
  // A description that could not be fetched leaves the handle too short to hold a name.
  if (GetHandleSize(description.get()) < Size(sizeof(ImageDescription))) return;
  ImageDescription image;
  std::memcpy(&image, *description, sizeof image);
  image.name[0] = std::min<uint8_t>(image.name[0], sizeof image.name - 1);  // the count may not leave the field
  const CString name = copyToCString(image.name);
  if (name) fillNameField(out.codecName, name.get(), std::strlen(name.get()));
}

void MovieReader::readSoundTrack(TrackInfo& out, Media media) {
  qt::UniquePtr params;
  TrackSoundFormat format;
  // Sound whose format cannot be read is no sound for the host, and no failure of the query.
  if (readSoundDescription(media, params, format) != noErr) {
    lastError = noErr;
    return;
  }
  out.kind = SoundTrackKind;
  readMediaTiming(out, media);
  out.channels = format.channels;
  out.bitsPerSample = uint16_t(format.sampleSize);
  out.sampleRate = int32_t(std::min<uint32_t>(format.sampleRateHz, std::numeric_limits<int32_t>::max()));
  audioFormatName(out.codecName, format.format);
}
