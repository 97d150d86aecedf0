// SPDX-License-Identifier: LGPL-2.1-or-later
// The sample table atoms: stbl, stts, ctts, stss, stsc, stsz, stco, co64.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/sample_description.h"

class AtomBuffer;

struct TimeToSampleEntry {
  uint32_t sampleCount = 0;
  uint32_t sampleDuration = 0;
};

struct TimeToSampleAtom {
  static constexpr FourCharCode kType = fourcc("stts");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<TimeToSampleEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct CompositionOffsetEntry {
  uint32_t sampleCount = 0;
  int32_t sampleOffset = 0;  // signed in QuickTime files of either version
};

struct CompositionOffsetAtom {
  static constexpr FourCharCode kType = fourcc("ctts");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<CompositionOffsetEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct SyncSampleAtom {
  static constexpr FourCharCode kType = fourcc("stss");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<uint32_t> sampleNumbers;  // 1-based, as stored

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct SampleToChunkEntry {
  uint32_t firstChunk = 1;  // 1-based
  uint32_t samplesPerChunk = 0;
  uint32_t sampleDescriptionIndex = 1;  // 1-based
};

struct SampleToChunkAtom {
  static constexpr FourCharCode kType = fourcc("stsc");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<SampleToChunkEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct SampleSizeAtom {
  static constexpr FourCharCode kType = fourcc("stsz");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t sampleSize = 0;   // non-zero: every sample has this size and entrySizes is empty
  uint32_t sampleCount = 0;  // the number of samples, whatever sampleSize says
  std::vector<uint32_t> entrySizes;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct ChunkOffsetAtom {
  static constexpr FourCharCode kType = fourcc("stco");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<uint32_t> offsets;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct ChunkLargeOffsetAtom {
  static constexpr FourCharCode kType = fourcc("co64");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<uint64_t> offsets;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// Tables a file leaves out are read as empty; all are written except the optional ones.
struct SampleTableAtom {
  static constexpr FourCharCode kType = fourcc("stbl");
  SampleDescriptionAtom sampleDescription;
  TimeToSampleAtom timeToSample;
  std::optional<CompositionOffsetAtom> compositionOffset;
  std::optional<SyncSampleAtom> syncSample;  // absent: every sample is a sync sample
  SampleToChunkAtom sampleToChunk;
  SampleSizeAtom sampleSize;
  std::optional<ChunkOffsetAtom> chunkOffset;
  std::optional<ChunkLargeOffsetAtom> chunkLargeOffset;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};
