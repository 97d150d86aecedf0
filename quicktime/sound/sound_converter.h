// SPDX-License-Identifier: LGPL-2.1-or-later
// The Sound Converter: converts sound between formats. Decompressing, it
// pulls a track's format through the client's data routine and gives
// uncompressed 'NONE' PCM; compressing (sound_compression.h), it takes blocks
// of the host's PCM and gives a QuickTime sound format.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/core/result_codes.h"

struct SoundComponentData {
  int32_t flags;  // kExtendedSoundData: an ExtendedSoundComponentData; 'lpcm' input: its layout flags
  OSType format;
  int16_t numChannels;
  int16_t sampleSize;  // bits
  UnsignedFixed sampleRate;
  int32_t sampleCount;  // frames in `buffer`
  uint8_t* buffer;
  int32_t reserved;
};
using SoundComponentDataPtr = SoundComponentData*;

struct ExtendedSoundComponentData {
  SoundComponentData desc;
  int32_t recordSize;
  int32_t extendedFlags;
  int32_t bufferSize;  // bytes in desc.buffer, with kExtendedSoundBufferSizeValid
  int32_t frameCount;
  int32_t* frameSizesArray;
  int32_t commonFrameSize;  // bytes of each packet, with kExtendedSoundCommonFrameSizeValid
  void* extensionsPtr;
  int32_t extensionsSize;
  uint32_t bufferFlags;
  uint32_t bufferFlagsMask;
};

constexpr int32_t kExtendedSoundData = 1 << 14;
enum : int32_t {
  kExtendedSoundSampleCountNotValid = 1 << 0,
  kExtendedSoundBufferSizeValid = 1 << 1,
  kExtendedSoundFrameSizesValid = 1 << 2,
  kExtendedSoundCommonFrameSizeValid = 1 << 3,
};
// Output flag of SoundConverterFillBuffer: the converter holds more output.
constexpr uint32_t kSoundConverterHasLeftOverData = 1 << 1;

constexpr OSType kSoundNotCompressed = 0x4E4F4E45;  // 'NONE'
constexpr OSType siClientAcceptsVBR = 0x63766272;   // 'cvbr'
constexpr OSType siSourceIsExhausted = 0x73726378;  // 'srcx'
// Whether each packet of the input decodes on its own, so that a conversion
// begun again at any packet gives what one from the start gives there.
constexpr OSType siPacketsDecodeAlone = 0x70616C6E;  // 'paln'

struct SoundConverterRecord;
using SoundConverter = SoundConverterRecord*;

// Called by SoundConverterFillBuffer for more input: sets *data to a
// description of the next bytes (its buffer empty when there are none) and
// returns false once no more follow.
using SoundConverterFillBufferDataUPP = bool (*)(SoundComponentDataPtr* data, void* refCon);

// Opens a converter for either direction:
// - decompressing, to 'NONE' output of 8 bits (unsigned), 16, 24, 32 or 64
//   bits (signed, little-endian), from any format that a decoder of the codecs
//   layer reads, with the same channel count; equal rates (both 0 for rates
//   beyond the 16.16 field) convert without resampling;
// - compressing, from the host's PCM (8 bits unsigned, 16 bits signed
//   little-endian) to the formats of qt::codecs::soundPacking.
// badFormat for formats it cannot convert, badChannel for 0 or more than 8
// channels when compressing, paramErr for null arguments or a rate of 0.
OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc);
OSErr SoundConverterClose(SoundConverter sc);
// 'cvbr' (the client takes packets of varying size: non-null), 'wave' (a
// pointer block of decompression parameters, or null), and the compressing
// selectors of sound_compression.h. Others answer siUnknownInfoType.
OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr);
// 'cvbr', 'srcx' and 'paln' into a byte, and the compressing selectors.
OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr);
// Makes the decoder or the encoder; badFormat when the input, with its
// parameters, does not decode.
OSErr SoundConverterBeginConversion(SoundConverter sc);
// Decompressing: writes at most `outputBufferByteSize` bytes of whole frames,
// calling the data routine synchronously for input as needed. The bytes a
// description points at must stay as they are until the routine is called
// again or the conversion ends. An extended description whose sample count is
// valid (kExtendedSoundSampleCountNotValid clear) says how many output frames
// its data lasts, a run of packets of one size sharing them evenly: each
// packet's frames start where the counts before it end, after silence where
// the frames before fell short (a packet that decodes to nothing leaves its
// time to the next one that decodes), and a description without bytes is
// time that passes without sound. Where the decoder gives more, its frames
// follow on; after the last packet nothing is added. A converter that
// resamples does not place its output so.
OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer, uint32_t outputBufferByteSize,
                               uint32_t* bytesWritten, uint32_t* framesWritten, uint32_t* outputFlags);
// Ends the conversion. Compressing, what the converter still holds (the
// resampler's last frames, a last packet filled with silence) goes to
// `outputPtr`, at most the output buffer size SoundConverterGetBufferSizes
// gave. Decompressing, it has handed out all its output through
// SoundConverterFillBuffer, so it writes nothing and reports 0 frames and 0
// bytes; output it still held is dropped.
OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* numFramesOut, uint32_t* numBytesOut);

namespace qt {

// The channel count and rate of the sound that a description's format
// decodes to: the codec's own configuration in `params` (the decompression
// parameters), or the first packet decoded, where it tells; the input's
// otherwise. noCodecErr when no decoder reads the format; badFormat when it
// cannot be decoded as described or has no channels or rate.
OSErr decodedSoundFormat(const SoundComponentData& input, uint32_t inputRateHz, const void* params,
                         uint32_t paramsSize, const void* firstPacket, uint32_t packetSize, int32_t& channels,
                         uint32_t& rateHz);

// For a format whose packets are fixed runs of bytes that the converter takes
// any number of at once, so that the toolbox may hand out many at a time: the
// frames and bytes of one packet, 0 and 0 where the description alone tells
// them. False for formats framed otherwise.
bool soundPacketSize(OSType format, int32_t channels, int32_t sampleSize, uint32_t& frames, uint32_t& bytes);

}  // namespace qt
