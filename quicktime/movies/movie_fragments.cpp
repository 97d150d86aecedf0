// SPDX-License-Identifier: LGPL-2.1-or-later
// Joins the samples of movie fragments to the media of the tracks they name,
// in file order. A track fragment that contradicts the movie (a track that
// does not exist, a description it lacks, a fragment numbered below the one
// before it, a decode time that goes back, a run outside the file) is left
// out, and the others still count.
#include <algorithm>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "quicktime/movies/movie_model.h"

namespace qt {
namespace {

TrackRecord* trackWithId(MovieRecord& movie, uint32_t id) {
  for (const auto& track : movie.tracks)
    if (track->id == id && track->media) return track.get();
  return nullptr;
}

TrackExtendsAtom defaultsFor(const MovieExtendsAtom& extends, uint32_t id) {
  for (const TrackExtendsAtom& defaults : extends.tracks)
    if (defaults.trackId == id) return defaults;
  return TrackExtendsAtom();
}

class FragmentJoiner {
 public:
  FragmentJoiner(const MovieExtendsAtom& extends, uint64_t fileSize, MovieRecord& movie, uint64_t& samplesLeft)
      : extends_(extends), fileSize_(fileSize), movie_(movie), samplesLeft_(samplesLeft) {}

  void join(uint64_t moofOffset, const MovieFragmentAtom& fragment) {
    if (joinedAny_ && fragment.header.sequenceNumber < lastSequence_) return;
    joinedAny_ = true;
    lastSequence_ = fragment.header.sequenceNumber;
    // Without a base of its own, a track fragment's data follows the one before it in the same 'moof'.
    uint64_t implicitBase = moofOffset;
    for (const TrackFragmentAtom& track : fragment.tracks) implicitBase = joinTrack(moofOffset, implicitBase, track);
  }

 private:
  // Returns where the track fragment's data ends.
  uint64_t joinTrack(uint64_t moofOffset, uint64_t implicitBase, const TrackFragmentAtom& traf) {
    const TrackFragmentHeaderAtom& header = traf.header;
    TrackRecord* track = trackWithId(movie_, header.trackId);
    if (!track || (header.flags & TrackFragmentHeaderAtom::kDurationIsEmpty)) return implicitBase;
    const TrackExtendsAtom defaults = defaultsFor(extends_, header.trackId);
    const auto pick = [&header](uint32_t flag, uint32_t own, uint32_t fallback) {
      return (header.flags & flag) ? own : fallback;
    };
    FragmentRun run;
    run.descriptionIndex =
        pick(TrackFragmentHeaderAtom::kDescriptionIndex, header.descriptionIndex, defaults.descriptionIndex);
    run.duration = pick(TrackFragmentHeaderAtom::kSampleDuration, header.sampleDuration, defaults.sampleDuration);
    run.size = pick(TrackFragmentHeaderAtom::kSampleSize, header.sampleSize, defaults.sampleSize);
    run.flags = pick(TrackFragmentHeaderAtom::kSampleFlags, header.sampleFlags, defaults.sampleFlags);
    MediaRecord& media = *track->media;
    if (run.descriptionIndex < 1 || run.descriptionIndex > media.descriptions.size()) return implicitBase;
    uint64_t base = implicitBase;
    if (header.flags & TrackFragmentHeaderAtom::kBaseDataOffset)
      base = header.baseDataOffset;
    else if (header.flags & TrackFragmentHeaderAtom::kDefaultBaseIsMoof)
      base = moofOffset;
    if (traf.decodeTime) run.decodeTime = traf.decodeTime->baseMediaDecodeTime;
    // A run without a data offset follows the one before it, the first one the base.
    uint64_t next = base;
    for (const TrackRunAtom& trun : traf.runs) {
      run.run = &trun;
      run.dataOffset = next;
      if (trun.has(TrackRunAtom::kDataOffset)) {
        const int64_t offset = int64_t(std::min<uint64_t>(base, std::numeric_limits<int64_t>::max())) + trun.dataOffset;
        if (offset < 0) break;
        run.dataOffset = uint64_t(offset);
      }
      uint64_t end = 0;
      if (media.samples.appendRun(run, fileSize_, samplesLeft_, end) != noErr) break;
      samplesLeft_ -= trun.sampleCount;
      run.decodeTime.reset();  // the next run follows this one
      next = end;
    }
    return next;
  }

  const MovieExtendsAtom& extends_;
  uint64_t fileSize_;
  MovieRecord& movie_;
  uint64_t& samplesLeft_;
  bool joinedAny_ = false;
  uint32_t lastSequence_ = 0;
};

}  // namespace

void addMovieFragments(const MovieExtendsAtom& extends, const ByteSource& file, MovieRecord& movie,
                       uint64_t& samplesLeft) {
  FragmentJoiner joiner(extends, file.size(), movie, samplesLeft);
  // A read that fails ends the fragments there, as a cut file does.
  static_cast<void>(readMovieFragments(file, [&joiner](uint64_t offset, const MovieFragmentAtom& fragment) {
    joiner.join(offset, fragment);
  }));
}

}  // namespace qt
