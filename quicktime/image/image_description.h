// SPDX-License-Identifier: LGPL-2.1-or-later
// The image description that the toolbox hands out for a video sample
// description: the fixed record in the processor's byte order, packed as on
// the original platform (86 bytes), then the stored colour table and
// extension atoms as the file holds them.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

using CodecType = OSType;
using CodecQ = uint32_t;

#pragma pack(push, 2)
struct ImageDescription {
  int32_t idSize;  // the whole description, its extensions included
  CodecType cType;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revisionLevel;
  OSType vendor;
  CodecQ temporalQuality;
  CodecQ spatialQuality;
  int16_t width;
  int16_t height;
  Fixed hRes;
  Fixed vRes;
  int32_t dataSize;
  int16_t frameCount;
  Str31 name;  // the compressor's name, length-prefixed
  int16_t depth;
  int16_t clutID;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86, "the record keeps its stored layout");

using ImageDescriptionPtr = ImageDescription*;
using ImageDescriptionHandle = ImageDescription**;
