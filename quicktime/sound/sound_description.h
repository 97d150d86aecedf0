// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound descriptions that the toolbox hands out, in their three versions:
// the fixed record in the processor's byte order, packed as on the original
// platform, then the extension atoms ('wave', 'chan', 'esds', ...) as stored.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

#pragma pack(push, 2)
struct SoundDescription {
  int32_t descSize;  // the whole description, its extensions included
  OSType dataFormat;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revlevel;
  OSType vendor;
  int16_t numChannels;
  int16_t sampleSize;
  int16_t compressionID;
  int16_t packetSize;
  UnsignedFixed sampleRate;
};

struct SoundDescriptionV1 {
  SoundDescription desc;
  uint32_t samplesPerPacket;
  uint32_t bytesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t bytesPerSample;
};

// Version 2 keeps fixed placeholders where version 0 has its format fields.
struct SoundDescriptionV2 {
  int32_t descSize;
  OSType dataFormat;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revlevel;
  OSType vendor;
  int16_t always3;
  int16_t always16;
  int16_t alwaysMinus2;
  int16_t always0;
  uint32_t always65536;
  uint32_t sizeOfStructOnly;  // where the extension atoms start
  double audioSampleRate;
  uint32_t numAudioChannels;
  int32_t always7F000000;
  uint32_t constBitsPerChannel;
  uint32_t formatSpecificFlags;
  uint32_t constBytesPerAudioPacket;
  uint32_t constLPCMFramesPerAudioPacket;
};
#pragma pack(pop)
static_assert(sizeof(SoundDescription) == 36, "the record keeps its stored layout");
static_assert(sizeof(SoundDescriptionV1) == 52, "the record keeps its stored layout");
static_assert(sizeof(SoundDescriptionV2) == 72, "the record keeps its stored layout");

using SoundDescriptionPtr = SoundDescription*;
using SoundDescriptionHandle = SoundDescription**;

enum : int16_t { soundDescriptionVersion0 = 0, soundDescriptionVersion1 = 1, soundDescriptionVersion2 = 2 };
constexpr OSType siDecompressionParams = 0x77617665;  // 'wave'

// The payload of the first extension atom of type `idType` after the
// description's fixed record, in a new handle that the caller disposes of.
// paramErr for a missing or malformed description; userDataItemNotFound when
// there is no such extension (the extensions are looked up like user data
// items); memFullErr when the copy cannot be made.
OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle* extension, OSType idType);

namespace qt {
// Every extension atom after the description's fixed record, headers
// included, in a new handle that the caller disposes of: the form in which
// MPEG-4 files carry a codec's configuration ('esds', 'alac') without 'wave'.
// paramErr for a missing or malformed description; userDataItemNotFound when
// it has no extension atoms.
OSErr GetSoundDescriptionAtoms(SoundDescriptionHandle desc, Handle* atoms);
}  // namespace qt
// Appends `extension`'s bytes to the description as an atom of type `idType`
// and counts them in its size. paramErr for a missing description or
// extension; memFullErr when the description cannot grow.
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType);
