// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/test_movie.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "quicktime/file/atom_buffer.h"
#include "quicktime/core/time_conversion.h"
#include "tests/support/atom_bytes.h"

namespace testmovie {
namespace {

// A 'mdat' opens with a 4-byte size and a 4-byte type. As it is the first atom of the file, its
// payload starts at file offset 8.
constexpr uint32_t kMovieDataHeader = 8;

using testatoms::bodyBytes;

// Adds up the runs: {2, 100} and {3, 50} make 5 samples. The sum is 32 bits wide, like the count
// it fills in the table.
uint32_t sampleCount(const Track& track) {
  return std::accumulate(track.durations.begin(), track.durations.end(), 0u,
                         [](uint32_t sum, const TimeToSampleEntry& e) { return sum + e.sampleCount; });
}

uint64_t totalDuration(const Track& track) {
  return std::accumulate(track.durations.begin(), track.durations.end(), uint64_t(0),
                         [](uint64_t sum, const TimeToSampleEntry& e) {
                           // Widened before the multiplication: 100000 samples of 60000 units make
                           // 6000000000, which 32 bits cannot hold.
                           return sum + uint64_t(e.sampleCount) * e.sampleDuration;
                         });
}

SampleTableAtom sampleTable(const Track& track, uint32_t chunkOffset) {
  SampleTableAtom table;
  table.sampleDescription.entries = track.descriptions;
  table.timeToSample.entries = track.durations;
  if (!track.compositionOffsets.empty()) table.compositionOffset = CompositionOffsetAtom{0, 0, track.compositionOffsets};
  const uint32_t count = sampleCount(track);
  table.sampleSize.sampleCount = count;
  table.sampleSize.sampleSize = track.sampleSize;
  // In a sample size table, 0 stands for "sizes listed one by one", so the list needs an entry for
  // each sample. They are all 0 bytes long, which agrees with storedBytes() counting nothing for
  // such a track.
  if (track.sampleSize == 0) table.sampleSize.entrySizes.assign(count, 0);
  table.chunkOffset = ChunkOffsetAtom();
  // An empty track gets no chunks. The check also guards the division below, because perChunk
  // falls back to the count itself.
  if (count > 0) {
    const uint32_t perChunk = track.samplesPerSharedChunk ? track.samplesPerSharedChunk : count;
    // A run starting at chunk 1 holds for the chunks after it too, so one entry covers them all.
    table.sampleToChunk.entries = {{1, perChunk, 1}};
    // Each chunk points at the same offset. 1000 samples in shared chunks of 10 give 100 equal
    // entries; a count that 10 does not divide would leave its last samples without a chunk.
    table.chunkOffset->offsets.assign(count / perChunk, chunkOffset);
  }
  return table;
}

// The bytes the 'mdat' holds for the track's samples.
uint64_t storedBytes(const Track& track) {
  if (!track.storeSamples) return 0;
  // Must agree with the chunks sampleTable() lays out: 1000 samples of 4 bytes in shared chunks of
  // 10 take 40 bytes, not 4000.
  return uint64_t(track.samplesPerSharedChunk ? track.samplesPerSharedChunk : sampleCount(track)) * track.sampleSize;
}

TrackAtom trackAtom(const Track& track, uint32_t id, TimeScale movieScale, uint32_t chunkOffset) {
  TrackAtom atom;
  atom.header.trackId = id;
  atom.header.flags = track.enabled ? TrackHeaderAtom::kEnabled | TrackHeaderAtom::kInMovie : TrackHeaderAtom::kInMovie;
  atom.header.width = track.width;
  atom.header.height = track.height;
  atom.header.matrix = track.matrix;
  if (!track.userData.empty()) atom.userData = UserDataAtom{track.userData};
  // An override changes only the durations in the headers. The sample table still adds up to the
  // samples' own total, so a test can make the two disagree.
  const uint64_t mediaDuration = track.mediaDuration.value_or(totalDuration(track));
  // Rounded up so that a short track does not shrink to nothing: 1 unit at 44100 is a small part
  // of a unit at 600, and counts as 1.
  atom.header.duration = qt::convertTime(mediaDuration, track.timeScale, movieScale, qt::Rounding::up);
  if (track.edits) {
    // Times past 32 bits take the 64-bit entries.
    const bool wide = std::any_of(track.edits->begin(), track.edits->end(), [](const EditListEntry& e) {
      // The limits differ because the short entry's duration is unsigned while its media time is
      // signed, with -1 marking an empty edit.
      return e.segmentDuration > UINT32_MAX || e.mediaTime > INT32_MAX;
    });
    atom.edits = EditAtom{EditListAtom{uint8_t(wide ? 1 : 0), 0, *track.edits}};
    // With an edit list the track lasts as long as its edits, which are already in the movie's
    // time scale. A list that is present but empty gives 0.
    atom.header.duration = 0;
    for (const EditListEntry& e : *track.edits) atom.header.duration += e.segmentDuration;
  }
  // Chosen only now, since the edits may have replaced the duration.
  atom.header.version = atom.header.duration > UINT32_MAX ? 1 : 0;
  MediaAtom& media = atom.media.emplace();
  media.header.timeScale = uint32_t(track.timeScale);
  media.header.duration = mediaDuration;
  media.header.version = mediaDuration > UINT32_MAX ? 1 : 0;
  media.handler = HandlerAtom{0, 0, fourcc("mhlr"), track.mediaType, 0, 0, 0, ""};
  MediaInformationAtom& information = media.information.emplace();
  if (track.mediaType == fourcc("vide")) information.videoHeader = VideoMediaHeaderAtom();
  if (track.mediaType == fourcc("soun")) information.soundHeader = SoundMediaHeaderAtom();
  information.dataInformation = DataInformationAtom{DataReferenceAtom{0, 0, {DataReferenceEntry()}}};
  information.sampleTable = sampleTable(track, chunkOffset);
  return atom;
}

}  // namespace

Track video(TimeScale timeScale, uint32_t count, uint32_t duration, uint16_t width, uint16_t height,
            const std::string& compressor) {
  VideoSampleEntry fields;
  fields.width = width;
  fields.height = height;
  fields.compressorName = compressor;
  Track track;
  track.timeScale = timeScale;
  // No samples means no run at all, not a run of 0 samples.
  if (count > 0) track.durations = {{count, duration}};
  track.descriptions = {{fourcc("jpeg"), 1, bodyBytes(fields)}};
  // Track sizes are 16.16 fixed point: 160 becomes 0x00A00000.
  track.width = Fixed(width) << 16;
  track.height = Fixed(height) << 16;
  return track;
}

Track sound(TimeScale timeScale, uint32_t count, const SampleDescriptionEntry& entry) {
  Track track;
  track.mediaType = fourcc("soun");
  track.timeScale = timeScale;
  // One unit per sample makes the time scale the sample rate. The stored size stays at the default
  // of 1 byte, whatever `entry` says, unless the caller sets it.
  if (count > 0) track.durations = {{count, 1}};
  track.descriptions = {entry};
  return track;
}

SampleDescriptionEntry soundDescription(FourCharCode format, uint16_t channels, uint16_t sampleSize, uint32_t rate) {
  SoundSampleEntry fields;
  fields.channels = channels;
  fields.sampleSize = sampleSize;
  // 16.16 fixed point in 32 bits, so the rate must stay below 65536; 44100 becomes 0xAC440000.
  fields.sampleRate = rate << 16;
  return soundDescription(format, fields);
}

SampleDescriptionEntry soundDescription(FourCharCode format, const SoundSampleEntry& fields) {
  return {format, 1, bodyBytes(fields)};
}

SoundSampleEntry version1Fields(uint32_t bytesPerPacket) {
  SoundSampleEntry fields;
  fields.version = 1;
  fields.channels = 2;
  fields.sampleSize = 16;
  fields.sampleRate = 44100u << 16;
  fields.samplesPerPacket = 1;
  fields.bytesPerPacket = bytesPerPacket;
  return fields;
}

SoundSampleEntry version2Fields(double rate, uint32_t channels, uint32_t bitsPerChannel) {
  SoundSampleEntry fields;
  fields.version = 2;
  fields.channels = 3;
  fields.sampleSize = 16;
  fields.compressionId = -2;
  fields.sampleRate = kFixedOne;
  // The real values go here. A double also holds rates such as 96000, which the 16.16 field
  // cannot.
  fields.audioSampleRate = rate;
  fields.numAudioChannels = channels;
  fields.constBitsPerChannel = bitsPerChannel;
  return fields;
}

Track timecode(TimeScale timeScale, uint32_t duration) {
  Track track;
  track.mediaType = fourcc("tmcd");
  track.timeScale = timeScale;
  track.durations = {{1, duration}};
  // A timecode sample is one 32-bit frame number.
  track.sampleSize = 4;
  track.descriptions = {{fourcc("tmcd"), 1, std::vector<uint8_t>(18, 0)}};
  return track;
}

std::vector<uint8_t> bytes(const Movie& movie) {
  MovieAtom moov;
  moov.header.timeScale = uint32_t(movie.timeScale);
  moov.header.matrix = movie.matrix;
  moov.header.nextTrackId = uint32_t(movie.tracks.size() + 1);
  if (!movie.userData.empty()) moov.userData = UserDataAtom{movie.userData};
  moov.extends = movie.extends;
  uint64_t dataSize = 0;
  // With the 'mdat' in front, chunk offsets depend only on the tracks before, never on the size of
  // the 'moov'.
  for (size_t i = 0; i < movie.tracks.size(); ++i) {
    const Track& track = movie.tracks[i];
    // `dataSize` still counts only the earlier tracks here: if the first stores 100 bytes, it
    // starts at 8 and the second at 108. It must grow after this call, not before.
    moov.tracks.push_back(trackAtom(track, uint32_t(i + 1), movie.timeScale, uint32_t(kMovieDataHeader + dataSize)));
    // The movie lasts as long as its longest track; both durations are in the movie's time scale.
    moov.header.duration = std::max(moov.header.duration, moov.tracks.back().header.duration);
    dataSize += storedBytes(track);
  }
  moov.header.version = moov.header.duration > UINT32_MAX ? 1 : 0;
  AtomWriter writer;
  // The size includes the header and is a 32-bit field, so the stored samples must fit in it.
  writer.u32(uint32_t(kMovieDataHeader + dataSize));
  writer.u32(fourcc("mdat"));
  writer.zeros(size_t(dataSize));
  if (!writeAtom(moov, writer)) throw std::logic_error("cannot write the movie");
  if (movie.padding > 0) {
    // As with the 'mdat', the size counts the atom's own 8 header bytes.
    writer.u32(uint32_t(8 + movie.padding));
    writer.u32(fourcc("free"));
    writer.zeros(size_t(movie.padding));
  }
  return writer.take();
}

}  // namespace testmovie
