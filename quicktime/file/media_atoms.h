// SPDX-License-Identifier: LGPL-2.1-or-later
// The media-level atoms: mdia, mdhd, hdlr, minf, vmhd, smhd, dinf, dref.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/sample_table_atoms.h"

class AtomBuffer;

struct MediaHeaderAtom {
  static constexpr FourCharCode kType = fourcc("mdhd");
  uint8_t version = 0;
  uint32_t flags = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timeScale = 600;
  uint64_t duration = 0;
  uint16_t language = 0;  // Macintosh code below 0x400, else packed ISO 639-2
  uint16_t quality = 0;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// 'hdlr' in 'mdia' names the media type, in 'minf' the data handler.
struct HandlerAtom {
  static constexpr FourCharCode kType = fourcc("hdlr");
  uint8_t version = 0;
  uint32_t flags = 0;
  FourCharCode componentType = 0;     // 'mhlr' or 'dhlr'; 0 in MP4 files
  FourCharCode componentSubtype = 0;  // 'vide', 'soun', 'tmcd', ... or 'alis', 'url '
  FourCharCode manufacturer = 0;
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;
  // Read from a length-prefixed string (QuickTime), a C string (MP4) or nothing; written length-prefixed.
  std::string name;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct VideoMediaHeaderAtom {
  static constexpr FourCharCode kType = fourcc("vmhd");
  uint8_t version = 0;
  uint32_t flags = 1;
  uint16_t graphicsMode = 0;
  uint16_t opcolor[3] = {0, 0, 0};

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct SoundMediaHeaderAtom {
  static constexpr FourCharCode kType = fourcc("smhd");
  uint8_t version = 0;
  uint32_t flags = 0;
  int16_t balance = 0;  // 8.8, 0 is the centre

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct DataReferenceEntry {
  FourCharCode type = fourcc("alis");
  uint8_t version = 0;
  uint32_t flags = 1;  // 1: the media data is in the movie file itself
  std::vector<uint8_t> data;
};

struct DataReferenceAtom {
  static constexpr FourCharCode kType = fourcc("dref");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<DataReferenceEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct DataInformationAtom {
  static constexpr FourCharCode kType = fourcc("dinf");
  DataReferenceAtom dataReference;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct MediaInformationAtom {
  static constexpr FourCharCode kType = fourcc("minf");
  std::optional<VideoMediaHeaderAtom> videoHeader;
  std::optional<SoundMediaHeaderAtom> soundHeader;
  std::optional<HandlerAtom> dataHandler;
  std::optional<DataInformationAtom> dataInformation;
  SampleTableAtom sampleTable;  // read as empty when the file has none

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

struct MediaAtom {
  static constexpr FourCharCode kType = fourcc("mdia");
  MediaHeaderAtom header;
  std::optional<HandlerAtom> handler;
  std::optional<MediaInformationAtom> information;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};
