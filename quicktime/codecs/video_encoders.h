// SPDX-License-Identifier: LGPL-2.1-or-later
// The compressor types that libavcodec encodes here, and what each can take.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

// Whether a compressor of `codecType` exists here ('h261', 'h263', 'jpeg',
// 'mjpa', 'mjpb', 'SVQ1', 'SVQ3', 'cvid', 'mp4v', 'raw ').
bool canEncodeVideo(OSType codecType);
// noErr when the compressor takes pictures of `width` × `height`; noCodecErr
// when no compressor of the type exists here; paramErr for a size it refuses
// (H.261: CIF and QCIF only; H.263: its five sizes; Cinepak: multiples of 4;
// MPEG-4: even sides; Sorenson: below 4096; every codec: 1 to 16384).
OSErr checkVideoSize(OSType codecType, int32_t width, int32_t height);
// The name a compressor gives its descriptions ("Photo - JPEG", ...), and the
// depth it records (24 for colour).
const char* videoCompressorName(OSType codecType);

}  // namespace qt::codecs
