// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound track's start, up to the conversion: the formats from the
// parameters, the converter and what it says of the formats, the block size.
#include <cmath>
#include <cstdint>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/sound_track_writer.h"

namespace {

// What a sound can have here: the channels the converter takes, rates from
// telephone sound to the highest that recorders use (a block then grows at
// most 768 times in conversion), and the sizes of PCM.
constexpr int32_t kMaxSoundChannels = 8;
constexpr int32_t kMinSoundRate = 1000;
constexpr int32_t kMaxSoundRate = 768000;

constexpr uint32_t kCompressorParamsFlag = 0x80;
constexpr int32_t kLastBlockBytes = 0x5000;
// Longer blocks are not taken: a block and its converted sound are held in memory.
constexpr int64_t kMaxBlockBytes = int64_t(1) << 24;

bool soundUsable(const SoundParameters& sound) {
  return sound.channels >= 1 && sound.channels <= kMaxSoundChannels && sound.rate >= kMinSoundRate &&
         sound.rate <= kMaxSoundRate &&
         (sound.sampleSize == 8 || sound.sampleSize == 16 || sound.sampleSize == 24 || sound.sampleSize == 32);
}

// Hertz in 16.16: rate × 65536 truncated to 64 bits, of which the low 32 are kept.
UnsignedFixed rateField(int32_t rate) { return UnsignedFixed(uint64_t(int64_t(std::trunc(double(rate) * 65536.0)))); }

SoundComponentData formatOf(OSType code, const SoundParameters& sound) {
  SoundComponentData format{};
  format.format = code;
  format.numChannels = int16_t(sound.channels);
  format.sampleRate = rateField(sound.rate);
  format.sampleSize = int16_t(sound.sampleSize);
  return format;
}

}  // namespace

bool SoundTrackWriter::takeSoundParameters(const SoundRequest& request) {
  if (!soundUsable(request.source) || !soundUsable(request.dest)) {
    lastError = paramErr;
    qt::printDiagnostic("SoundConverter open error.\n");
    return false;
  }
  sourceFormat = formatOf(request.sourceFormat, request.source);
  destFormat = formatOf(request.destFormat, request.dest);
  sourceRateHz = uint32_t(request.source.rate);
  destRateHz = uint32_t(request.dest.rate);
  return true;
}

bool SoundTrackWriter::openSoundConverter() {
  compressionParams = nullptr;
  destFormat.flags |= kCompressorParamsFlag;
  // The converter's calls build FFmpeg's sessions: lack of memory there is their failure, reported as such.
  lastError = qt::guardAllocation([&] { return SoundConverterOpen(&sourceFormat, &destFormat, &soundConverter); });
  if (lastError != noErr) {
    soundConverter = nullptr;
    qt::printDiagnostic("SoundConverter open error.\n");
    return false;
  }
  SoundConverterSetInfo(soundConverter, siCompressionChannels, &destFormat.numChannels);
  SoundConverterSetInfo(soundConverter, siInputRateHertz, &sourceRateHz);
  SoundConverterSetInfo(soundConverter, siOutputRateHertz, &destRateHz);
  // The decoder's configuration goes into the description: a movie without it would not play.
  lastError = SoundConverterGetInfo(soundConverter, siCompressionParams, &compressionParams);
  if (lastError != noErr) {
    compressionParams = nullptr;
    qt::printDiagnostic("ConverterErr error");
    return false;
  }
  if (compressionParams) {
    HLock(compressionParams);
    lastError = SoundConverterSetInfo(soundConverter, siCompressionParams, *compressionParams);
    HUnlock(compressionParams);
    if (lastError != noErr) {
      qt::printDiagnostic("ConverterErr error");
      return false;
    }
  }
  return true;
}

bool SoundTrackWriter::readCompressionInfo() {
  CompressionInfo source{};
  if (SoundConverterGetInfo(soundConverter, siCompressionFactor, &source) != noErr ||
      source.format != sourceFormat.format) {
    lastError = GetCompressionInfo(fixedCompression, sourceFormat.format, sourceFormat.numChannels,
                                   sourceFormat.sampleSize, &source);
    // The host's PCM: any code with 8 or 16 bits is what the converter reads.
    if (lastError == badFormat && (sourceFormat.sampleSize == 8 || sourceFormat.sampleSize == 16)) lastError = noErr;
    if (lastError != noErr) {
      qt::printDiagnostic("ConverterErr error");
      return false;
    }
  }
  if (SoundConverterGetInfo(soundConverter, siCompressionFactor, &destCompression) != noErr ||
      destCompression.format != destFormat.format) {
    lastError = GetCompressionInfo(fixedCompression, destFormat.format, destFormat.numChannels, destFormat.sampleSize,
                                   &destCompression);
    if (lastError != noErr) {
      qt::printDiagnostic("ConverterErr error");
      return false;
    }
  }
  destCompression.bytesPerFrame = uint16_t(destFormat.numChannels * destCompression.bytesPerPacket);
  return true;
}

bool SoundTrackWriter::settleBlockSize(int32_t& blockFramesOut, int32_t& acceptedBytes, int32_t blockBytes) {
  // What the host asks for, twice and four times that, then 20480 bytes.
  const int64_t tries[] = {blockBytes, int64_t(blockBytes) * 2, int64_t(blockBytes) * 4, kLastBlockBytes};
  uint32_t inputBytes = 0;
  for (const int64_t target : tries) {
    if (target <= 0 || target > kMaxBlockBytes) continue;
    if (SoundConverterGetBufferSizes(soundConverter, int32_t(target), &inputFrames, &inputBytes, &outputBytes) ==
        noErr) {
      acceptedBytes = int32_t(target);
      blockFramesOut = int32_t(inputFrames);
      return true;
    }
  }
  lastError = paramErr;
  qt::printDiagnostic("SoundConverterGetBufferSizes error\n");
  return false;
}

// Blocks that are not whole frames carry their last bytes into the next one,
// which then holds a frame more: the output buffer is sized for that.
bool SoundTrackWriter::startSoundIntake(int32_t blockBytes) {
  const uint32_t frameBytes = uint32_t(sourceFormat.numChannels) * uint32_t(sourceFormat.sampleSize / 8);
  const uint32_t maxFrames = SoundBlockIntake::maxFrames(uint32_t(blockBytes), frameBytes);
  lastError = noErr;
  if (maxFrames != inputFrames) {
    const uint64_t largest = uint64_t(maxFrames) * frameBytes;
    uint32_t inputBytes = 0;
    lastError = largest > INT32_MAX ? memFullErr
                                    : SoundConverterGetBufferSizes(soundConverter, int32_t(largest), &inputFrames,
                                                                   &inputBytes, &outputBytes);
  }
  if (lastError == noErr && !soundIntake.start(uint32_t(blockBytes), frameBytes)) lastError = memFullErr;
  if (lastError != noErr) {
    qt::printDiagnostic("NewPtrClear error");
    return false;
  }
  return true;
}
