// SPDX-License-Identifier: LGPL-2.1-or-later
// Movie fragments: 'mvex' ('mehd', 'trex') in the 'moov' says that 'moof'
// atoms follow, each adding samples to the tracks ('mfhd', 'traf' with
// 'tfhd', 'tfdt' and 'trun').
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/four_char_code.h"

class AtomBuffer;

struct MovieExtendsHeaderAtom {
  static constexpr FourCharCode kType = fourcc("mehd");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t fragmentDuration = 0;  // movie time scale: the whole movie's, fragments included

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// A track's defaults for the samples of its fragments.
struct TrackExtendsAtom {
  static constexpr FourCharCode kType = fourcc("trex");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t trackId = 0;
  uint32_t descriptionIndex = 1;
  uint32_t sampleDuration = 0;
  uint32_t sampleSize = 0;
  uint32_t sampleFlags = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct MovieExtendsAtom {
  static constexpr FourCharCode kType = fourcc("mvex");
  std::optional<MovieExtendsHeaderAtom> header;
  std::vector<TrackExtendsAtom> tracks;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// The flags of a sample in a fragment: bit 16 marks a sample that is not a sync sample.
constexpr uint32_t kSampleIsNotSync = 0x10000;

struct MovieFragmentHeaderAtom {
  static constexpr FourCharCode kType = fourcc("mfhd");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t sequenceNumber = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// The fields after the track ID are there when their flag is set.
struct TrackFragmentHeaderAtom {
  static constexpr FourCharCode kType = fourcc("tfhd");
  static constexpr uint32_t kBaseDataOffset = 0x1, kDescriptionIndex = 0x2, kSampleDuration = 0x8,
                            kSampleSize = 0x10, kSampleFlags = 0x20, kDurationIsEmpty = 0x10000,
                            kDefaultBaseIsMoof = 0x20000;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t trackId = 0;
  uint64_t baseDataOffset = 0;
  uint32_t descriptionIndex = 0;
  uint32_t sampleDuration = 0;
  uint32_t sampleSize = 0;
  uint32_t sampleFlags = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct TrackFragmentDecodeTimeAtom {
  static constexpr FourCharCode kType = fourcc("tfdt");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t baseMediaDecodeTime = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// One sample of a run: only the fields its run's flags name are stored.
struct TrackRunEntry {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  int32_t compositionOffset = 0;  // signed, as FFmpeg reads both versions
};

struct TrackRunAtom {
  static constexpr FourCharCode kType = fourcc("trun");
  static constexpr uint32_t kDataOffset = 0x1, kFirstSampleFlags = 0x4, kSampleDuration = 0x100,
                            kSampleSize = 0x200, kSampleFlags = 0x400, kSampleCompositionOffset = 0x800;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t sampleCount = 0;
  int32_t dataOffset = 0;
  uint32_t firstSampleFlags = 0;
  // One per sample when a per-sample field is present; empty otherwise, when
  // every sample takes the defaults (so that a count costs no memory).
  std::vector<TrackRunEntry> entries;

  bool has(uint32_t field) const { return (flags & field) != 0; }
  uint32_t entrySize() const;  // bytes per sample in the file
  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct TrackFragmentAtom {
  static constexpr FourCharCode kType = fourcc("traf");
  TrackFragmentHeaderAtom header;
  std::optional<TrackFragmentDecodeTimeAtom> decodeTime;
  std::vector<TrackRunAtom> runs;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct MovieFragmentAtom {
  static constexpr FourCharCode kType = fourcc("moof");
  MovieFragmentHeaderAtom header;
  std::vector<TrackFragmentAtom> tracks;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};
