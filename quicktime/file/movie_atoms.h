// SPDX-License-Identifier: LGPL-2.1-or-later
// The movie-level atoms: moov, mvhd, trak, tkhd, edts, elst, udta.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/fragment_atoms.h"
#include "quicktime/file/media_atoms.h"

class AtomBuffer;

using Matrix = std::array<int32_t, 9>;  // a, b, u, c, d, v, x, y, w
constexpr Matrix kIdentityMatrix = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

struct MovieHeaderAtom {
  static constexpr FourCharCode kType = fourcc("mvhd");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t creationTime = 0;  // seconds since 1904-01-01
  uint64_t modificationTime = 0;
  uint32_t timeScale = 600;
  uint64_t duration = 0;
  Fixed preferredRate = 0x00010000;
  int16_t preferredVolume = 0x0100;  // 8.8
  Matrix matrix = kIdentityMatrix;
  int32_t previewTime = 0;
  int32_t previewDuration = 0;
  int32_t posterTime = 0;
  int32_t selectionTime = 0;
  int32_t selectionDuration = 0;
  int32_t currentTime = 0;
  uint32_t nextTrackId = 1;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct TrackHeaderAtom {
  static constexpr FourCharCode kType = fourcc("tkhd");
  static constexpr uint32_t kEnabled = 0x1, kInMovie = 0x2, kInPreview = 0x4, kInPoster = 0x8;
  uint8_t version = 0;
  uint32_t flags = kEnabled | kInMovie;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t trackId = 0;
  uint64_t duration = 0;  // movie time scale
  int16_t layer = 0;
  int16_t alternateGroup = 0;
  int16_t volume = 0;  // 8.8
  Matrix matrix = kIdentityMatrix;
  Fixed width = 0;
  Fixed height = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct EditListEntry {
  uint64_t segmentDuration = 0;  // movie time scale
  int64_t mediaTime = 0;         // media time scale; -1 is an empty edit
  Fixed mediaRate = 0x00010000;
};

struct EditListAtom {
  static constexpr FourCharCode kType = fourcc("elst");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<EditListEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct EditAtom {
  static constexpr FourCharCode kType = fourcc("edts");
  std::optional<EditListAtom> editList;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// One user data item: its type and its payload as stored (the bytes after the item's header).
struct UserDataItem {
  FourCharCode type = 0;
  std::vector<uint8_t> data;
};

// 'udta' holds items of any type; a list may end with a bare 32-bit zero. Read,
// an item that does not fit in the list ends it: the items before it are kept.
struct UserDataAtom {
  static constexpr FourCharCode kType = fourcc("udta");
  std::vector<UserDataItem> items;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct TrackAtom {
  static constexpr FourCharCode kType = fourcc("trak");
  TrackHeaderAtom header;
  std::optional<EditAtom> edits;
  std::optional<MediaAtom> media;  // absent in broken files: the track then has no media
  std::optional<UserDataAtom> userData;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct MovieAtom {
  static constexpr FourCharCode kType = fourcc("moov");
  MovieHeaderAtom header;
  std::vector<TrackAtom> tracks;
  std::optional<MovieExtendsAtom> extends;  // fragments follow the 'moov'
  std::optional<UserDataAtom> userData;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};
