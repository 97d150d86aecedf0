// SPDX-License-Identifier: LGPL-2.1-or-later
// The speech frames inside one sound sample: 3GP and QuickTime movies keep
// several 20 ms frames of AMR or QCELP in a sample, each after a header byte
// that tells its size, while FFmpeg's decoders of them decode one frame of a
// packet and count the whole packet as read.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace qt::codecs {

// Whether a sample of `sampleBytes` goes to the codec's decoder a frame at
// a time: not for other codecs, nor for a QCELP sample of one frame without
// its rate byte, which the decoder knows from the size alone.
bool splitsSpeechFrames(AVCodecID codec, size_t sampleBytes);

// The bytes of the frame that `data` starts with, its header byte included;
// 0 when the header names no frame of the codec or the frame runs past
// `size`, which ends the sample's frames.
size_t speechFrameBytes(AVCodecID codec, const uint8_t* data, size_t size);

}  // namespace qt::codecs
