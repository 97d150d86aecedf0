// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample descriptions: the 'stsd' atom, and the video and sound entries inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/atom_reader.h"

class AtomBuffer;

// One entry as stored: what it means depends on the media type, so the typed
// forms below are parsed from it once the handler type is known.
struct SampleDescriptionEntry {
  FourCharCode format = 0;
  uint16_t dataReferenceIndex = 1;
  std::vector<uint8_t> body;  // the bytes after the 16-byte entry header
};

struct SampleDescriptionAtom {
  static constexpr FourCharCode kType = fourcc("stsd");
  uint8_t version = 0;
  uint32_t flags = 0;
  std::vector<SampleDescriptionEntry> entries;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// The body of a video entry (an image description).
struct VideoSampleEntry {
  uint16_t version = 0;
  uint16_t revisionLevel = 0;
  FourCharCode vendor = 0;
  uint32_t temporalQuality = 0;
  uint32_t spatialQuality = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  Fixed horizontalResolution = 0x00480000;  // 72 dpi
  Fixed verticalResolution = 0x00480000;
  uint32_t dataSize = 0;
  uint16_t frameCount = 1;
  std::string compressorName;  // at most 31 characters
  int16_t depth = 24;
  int16_t colorTableId = -1;  // 0: an inline colour table leads the extensions
  // Everything after the fixed fields, as stored: an inline colour table when
  // colorTableId is 0, then extension atoms ('avcC', 'esds', 'fiel', 'colr', ...).
  std::vector<uint8_t> extensions;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

// The body of a sound entry, versions 0, 1 and 2.
struct SoundSampleEntry {
  uint16_t version = 0;
  uint16_t revisionLevel = 0;
  FourCharCode vendor = 0;
  // Version 0 and 1 fields; version 2 keeps fixed placeholders here (3, 16, -2, 0, 1.0).
  uint16_t channels = 2;
  uint16_t sampleSize = 16;
  int16_t compressionId = 0;
  uint16_t packetSize = 0;
  UnsignedFixed sampleRate = 0;  // 16.16
  // Version 1.
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t bytesPerSample = 0;
  // Version 2.
  uint32_t sizeOfStructOnly = 72;
  double audioSampleRate = 0;
  uint32_t numAudioChannels = 0;
  uint32_t constBitsPerChannel = 0;
  uint32_t formatSpecificFlags = 0;
  uint32_t constBytesPerAudioPacket = 0;
  uint32_t constLPCMFramesPerAudioPacket = 0;
  // Extension atoms ('wave', 'chan', 'esds', ...) as stored, headers included.
  std::vector<uint8_t> extensions;

  [[nodiscard]] bool readWrite(AtomBuffer& buf);
};

[[nodiscard]] bool parseVideoSampleEntry(const SampleDescriptionEntry& entry, VideoSampleEntry& out);
[[nodiscard]] bool parseSoundSampleEntry(const SampleDescriptionEntry& entry, SoundSampleEntry& out);

// Finds the first extension atom of the given type in a run of atoms (headers
// included) and gives a reader over its payload, the bytes after its header.
// The search stops at a malformed atom: an atom before it is found, one after
// it is not. Nothing when the type is absent or comes only after such an atom.
std::optional<AtomReader> findExtensionAtom(AtomReader atoms, FourCharCode type);
