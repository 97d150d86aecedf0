// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/track_drawing.h"

#include <algorithm>
#include <cmath>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/movies/movie_model.h"
#include "quicktime/movies/track_geometry.h"

void TrackDrawingDelete::operator()(TrackDrawing* drawing) const { delete drawing; }

namespace {

// How far past the wanted sample the decoder is fed before its picture is
// given up: beyond any decoder's reordering delay and thread count.
constexpr uint32_t kLookahead = 96;

int sign(int32_t value) { return (value > 0) - (value < 0); }

// The quarter turn nearest to the matrix: the larger pair of terms wins.
qt::PictureOrientation orientationOf(const Matrix& m) {
  qt::PictureOrientation o;
  if (std::abs(int64_t(m[0])) + std::abs(int64_t(m[4])) >= std::abs(int64_t(m[1])) + std::abs(int64_t(m[3]))) {
    o.a = m[0] < 0 ? -1 : 1;
    o.d = m[4] < 0 ? -1 : 1;
    o.b = o.c = 0;
  } else {
    o.a = o.d = 0;
    o.b = sign(m[1]) ? sign(m[1]) : 1;
    o.c = sign(m[3]) ? sign(m[3]) : -1;
  }
  return o;
}

// The part of the world that the track's box covers, in the world's
// coordinates and whole pixel pairs from its left; empty when the track has
// no size or lies outside.
bool trackPlace(const TrackRecord& track, const Rect& box, const PixMap& pixels, Rect& place) {
  const qt::Bounds placed = qt::placedTrackBox(track);
  if (placed.empty) return false;
  const qt::Bounds shown = qt::transform(placed, track.movie->matrix);
  const auto side = [](double v, int origin) { return int64_t(std::lround(v)) - origin; };
  const int64_t width = int64_t(pixels.bounds.right) - pixels.bounds.left;
  const int64_t height = int64_t(pixels.bounds.bottom) - pixels.bounds.top;
  const int64_t left = std::clamp<int64_t>(side(shown.left, box.left), 0, width) & ~int64_t(1);
  const int64_t top = std::clamp<int64_t>(side(shown.top, box.top), 0, height);
  const int64_t right = std::clamp<int64_t>(side(shown.right, box.left), 0, width);
  const int64_t bottom = std::clamp<int64_t>(side(shown.bottom, box.top), 0, height);
  if (right <= left || bottom <= top) return false;
  place.left = int16_t(pixels.bounds.left + left);
  place.top = int16_t(pixels.bounds.top + top);
  place.right = int16_t(pixels.bounds.left + right);
  place.bottom = int16_t(pixels.bounds.top + bottom);
  return true;
}

}  // namespace

OSErr TrackDrawing::ensureSequence(MediaRecord& media, uint32_t descriptionIndex) {
  if (sequence_ && descriptionIndex == descriptionIndex_) return noErr;
  sequence_.reset();
  running_ = false;
  descriptionIndex_ = descriptionIndex;
  if (descriptionIndex == 0 || descriptionIndex > media.descriptions.size()) return invalidSampleDescIndex;
  std::vector<uint8_t> record;
  if (const OSErr error = qt::descriptionRecord(media.mediaType, media.descriptions[descriptionIndex - 1], record);
      error != noErr)
    return error;
  return qt::ImageSequence::begin(record.data(), record.size(), sequence_);
}

void TrackDrawing::restartAt(uint32_t sample) {
  sequence_->restart();
  running_ = true;
  drained_ = false;
  runStart_ = sample;
  nextSample_ = sample;
}

OSErr TrackDrawing::readSample(const MediaRecord& media, const SampleLocation& location, uint8_t* destination) {
  // Checked before anything is read: a sample that is not all there leaves
  // the destination as it was.
  const ByteSource* file = media.track->movie->dataSource.get();
  if (!file || location.offset > file->size() || location.size > file->size() - location.offset) return eofErr;
  return file->readAt(location.offset, destination, location.size) ? noErr : ioErr;
}

OSErr TrackDrawing::feed(MediaRecord& media, uint32_t sample) {
  SampleLocation location;
  if (!media.samples.locate(sample, location)) return invalidSampleNum;
  // A sample of another description belongs to another sequence.
  if (location.descriptionIndex != descriptionIndex_) return invalidSampleDescIndex;
  // An empty sample would tell the decoder that the samples have ended.
  if (location.size == 0) return codecErr;
  uint8_t* bytes = sequence_->sampleBuffer(location.size);
  if (!bytes) return memFullErr;
  if (const OSErr error = readSample(media, location, bytes); error != noErr) return error;
  return sequence_->decompressFrame(displayStart(media.samples, sample), media.samples.isSync(sample));
}

bool TrackDrawing::decodeUpTo(MediaRecord& media, uint32_t sample, int64_t tag, OSErr& error) {
  const SampleTable& samples = media.samples;
  const uint32_t sync = samples.syncSampleAtOrBefore(sample);
  // The run goes on unless the movie went back, or a sync sample lies
  // between what was fed and the sample: starting there is cheaper.
  const bool goesOn = running_ && tag >= lastTag_ && runStart_ <= sample && sync <= nextSample_;
  if (goesOn) {
    if (sequence_->hasPicture(tag)) return true;
    // Fed already, and a later picture came out: this sample gave none.
    if (sample < nextSample_ && sequence_->passed(tag)) {
      error = codecErr;
      return false;
    }
  } else {
    restartAt(sync);
  }

  const uint32_t count = samples.sampleCount();
  const uint32_t limit = sample + std::min(kLookahead, count - sample);
  error = noErr;
  for (;;) {
    if (sequence_->hasPicture(tag)) return true;
    if (sequence_->passed(tag)) break;
    if (nextSample_ >= count) {
      if (drained_) break;
      sequence_->drain();
      drained_ = true;
      continue;
    }
    if (nextSample_ > limit) break;
    const uint32_t fed = nextSample_++;
    const OSErr result = feed(media, fed);
    if (fed == sample) error = result;
  }
  if (error == noErr) error = codecErr;
  return false;
}

OSErr TrackDrawing::draw(TrackRecord& track, int64_t movieTime, GWorldPtr world, const Rect& box) {
  MediaRecord* media = track.media.get();
  PixMapHandle pixels = GetGWorldPixMap(world);
  if (!media || !pixels || (*pixels)->pixelFormat != k2vuyPixelFormat) return noErr;
  int64_t mediaTime = 0;
  if (!track.edits.mediaTimeAt(movieTime, mediaTime)) return noErr;
  uint32_t sample = 0;
  int64_t tag = 0;
  if (!media->displayOrder.sampleShownAt(mediaTime, sample, tag)) return noErr;
  Rect place;
  if (!trackPlace(track, box, **pixels, place)) return noErr;

  SampleLocation location;
  if (!media->samples.locate(sample, location)) return invalidSampleNum;
  OSErr error = ensureSequence(*media, location.descriptionIndex);
  const qt::PictureOrientation orientation = orientationOf(qt::displayMatrix(track));
  // Uncompressed samples in the world's own layout need no decoder.
  uint8_t* straight =
      error == noErr ? sequence_->straightCopyTarget(orientation, world, place, location.size) : nullptr;
  if (straight) {
    error = readSample(*media, location, straight);
    if (error == noErr) {
      lastTag_ = tag;
      drewPicture_ = true;
      return noErr;
    }
  } else if (error == noErr && decodeUpTo(*media, sample, tag, error)) {
    error = sequence_->drawPicture(tag, orientation, world, place);
    if (error == noErr) {
      lastTag_ = tag;
      drewPicture_ = true;
      return noErr;
    }
  }
  if (!drewPicture_) qt::paintBlack(world, place);
  return error;
}
