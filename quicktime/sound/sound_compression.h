// SPDX-License-Identifier: LGPL-2.1-or-later
// The Sound Converter's compressing side: converting blocks of the host's
// PCM, and what the destination format's packets are.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/sound/sound_converter.h"

struct CompressionInfo {
  int32_t recordSize;
  OSType format;
  int16_t compressionID;
  uint16_t samplesPerPacket;
  uint16_t bytesPerPacket;  // one channel's
  uint16_t bytesPerFrame;   // every channel's
  uint16_t bytesPerSample;
  uint16_t futureUse1;
};
using CompressionInfoPtr = CompressionInfo*;

constexpr OSType siCompressionFactor = 0x636D6661;     // 'cmfa': a CompressionInfo of the destination
constexpr OSType siCompressionParams = 0x65766177;     // 'evaw': a handle of the compressor's parameters, or null
constexpr OSType siCompressionChannels = 0x63706374;   // 'cpct': the destination channel count, 16 bits
// The rates in whole hertz (uint32_t), for those that the 16.16 fields of
// SoundComponentData cannot hold (65536 Hz and more).
constexpr OSType siInputRateHertz = 0x69726174;   // 'irat'
constexpr OSType siOutputRateHertz = 0x6F726174;  // 'orat'
constexpr int16_t fixedCompression = -1;
constexpr int16_t notCompressed = 0;

// The packet layout of `compressionType` at `numChannels` and `sampleSize`;
// `compressionID` -1 asks by type. badFormat for a type nothing here writes.
OSErr GetCompressionInfo(int16_t compressionID, OSType compressionType, int16_t numChannels, int16_t sampleSize,
                         CompressionInfoPtr cp);

// For about `inputBytesTarget` bytes of input: the whole source frames
// (*inputFrames, *inputBytes) a block holds, and the output buffer a block
// needs (*outputBytes). paramErr when the target holds no whole packet of the
// destination (64 frames for 'ima4'), or is 0 or less.
OSErr SoundConverterGetBufferSizes(SoundConverter sc, int32_t inputBytesTarget, uint32_t* inputFrames,
                                   uint32_t* inputBytes, uint32_t* outputBytes);
// Converts `numInputFrames` source frames at `inputPtr` into `outputPtr`:
// *numOutputFrames packets (frames of uncompressed formats), *numOutputBytes
// bytes. Frames that do not fill a packet wait for the next block.
OSErr SoundConverterConvertBuffer(SoundConverter sc, const void* inputPtr, uint32_t numInputFrames, void* outputPtr,
                                  uint32_t* numOutputFrames, uint32_t* numOutputBytes);

namespace qt {
// The 'lpcm' format flags of an uncompressed destination format at
// `sampleSize` bits; false for the compressed formats.
bool linearPcmFlags(OSType format, int16_t sampleSize, uint32_t& flags);
}  // namespace qt
