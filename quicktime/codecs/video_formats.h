// SPDX-License-Identifier: LGPL-2.1-or-later
// Which libavcodec decoder reads each QuickTime video format.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

// The decoder for a sample description's data format, and whether the
// description carries a decoder configuration; AV_CODEC_ID_NONE for a format
// this platform has no decompressor for.
AVCodecID videoCodecFor(FourCharCode format, bool configured);

}  // namespace qt::codecs
