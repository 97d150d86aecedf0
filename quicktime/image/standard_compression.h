// SPDX-License-Identifier: LGPL-2.1-or-later
// The Standard Compression component: compressing a sequence of pictures,
// with difference frames where the compressor makes them. It is the one
// component of this platform, opened by type like any other.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_compression.h"

struct ComponentRecord;
using ComponentInstance = ComponentRecord*;
using ComponentResult = int32_t;

constexpr OSType StandardCompressionType = 0x73636469;     // 'scdi'
constexpr OSType StandardCompressionSubType = 0x696D6167;  // 'imag'

// Null when no component of the type and subtype exists.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
OSErr CloseComponent(ComponentInstance aComponentInstance);

struct SCSpatialSettings {
  CodecType codecType;
  CodecComponent codec;
  int16_t depth;
  CodecQ spatialQuality;
};

struct SCTemporalSettings {
  CodecQ temporalQuality;
  Fixed frameRate;    // frames a second, 16.16; 0: as the pictures come
  long keyFrameRate;  // a key frame at least every n frames; 0: only the first
};

constexpr OSType scSpatialSettingsType = 0x7370746C;   // 'sptl'
constexpr OSType scTemporalSettingsType = 0x7470726C;  // 'tprl'

// Settings suited to `src`: 'jpeg' at normal quality and 24 bits; with
// `motion`, a key frame every 24 frames, otherwise every frame.
ComponentResult SCDefaultPixMapSettings(ComponentInstance ci, PixMapHandle src, int16_t motion);
// The two settings records by their types; paramErr for a null record,
// badComponentSelector for another type.
ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info);
ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info);

// Starts compressing pictures of `src` (`srcRect` null or its bounds) with the
// settings; *desc receives the component's image description of the frames,
// which it keeps and releases at the end. The errors of GetMaxCompressionSize.
ComponentResult SCCompressSequenceBegin(ComponentInstance ci, PixMapHandle src, const Rect* srcRect,
                                        ImageDescriptionHandle* desc);
// Compresses the pixels `src` holds now: *data (the component's handle, kept
// until the next frame) and *dataSize receive the frame, *notSyncFlag
// mediaSampleNotSync for a difference frame, 0 for a key frame.
ComponentResult SCCompressSequenceFrame(ComponentInstance ci, PixMapHandle src, const Rect* srcRect, Handle* data,
                                        long* dataSize, int16_t* notSyncFlag);
ComponentResult SCCompressSequenceEnd(ComponentInstance ci);
