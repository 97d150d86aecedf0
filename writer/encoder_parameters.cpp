// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder's parameters: plain assignments, under the conditions each setter has.
#include <cmath>

#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"
#include "writer/movie_writer.h"

namespace {

// What a sound can have here: the channels the converter takes, rates from
// telephone sound to the highest that recorders use (a block then grows at
// most 768 times in conversion), and the sizes of PCM.
constexpr int32_t kMaxSoundChannels = 8;
constexpr int32_t kMinSoundRate = 1000;
constexpr int32_t kMaxSoundRate = 768000;

bool soundUsable(int32_t channels, int32_t rate, int32_t sampleSize) {
  return channels >= 1 && channels <= kMaxSoundChannels && rate >= kMinSoundRate && rate <= kMaxSoundRate &&
         (sampleSize == 8 || sampleSize == 16 || sampleSize == 24 || sampleSize == 32);
}

// Hertz in 16.16: rate × 65536 truncated to 64 bits, of which the low 32 are kept.
UnsignedFixed rateField(int32_t rate) { return UnsignedFixed(uint64_t(int64_t(std::trunc(double(rate) * 65536.0)))); }

void setSoundFields(SoundComponentData& format, int32_t channels, int32_t rate, int32_t sampleSize) {
  format.numChannels = int16_t(channels);
  format.sampleRate = rateField(rate);
  format.sampleSize = int16_t(sampleSize);
}

SoundComponentData wholeFormat(OSType code) {
  SoundComponentData format{};
  format.format = code;
  return format;
}

}  // namespace

void MovieWriter::setVideoSize(int32_t newWidth, int32_t newHeight) {
  videoEnabled = newWidth != 0 && newHeight != 0;
  if (!videoEnabled) return;
  videoRequest.width = newWidth;
  videoRequest.height = newHeight;
}

void MovieWriter::setVideoTiming(int32_t newFrameDuration, int32_t newTimeScale, OSType newInputFormat,
                                 OSType newCodecType) {
  videoEnabled = newFrameDuration != 0 && newTimeScale != 0;
  if (!videoEnabled) return;
  videoRequest.frameDuration = newFrameDuration;
  videoRequest.timeScale = newTimeScale;
  videoRequest.inputFormat = newInputFormat;
  videoRequest.codecType = newCodecType;
}

void MovieWriter::setSoundSource(int32_t channels, int32_t rate, int32_t sampleSize) {
  if (channels == 0 || rate == 0) {
    audioEnabled = false;
    return;
  }
  sourceRequest = {channels, rate, sampleSize};
}

void MovieWriter::setSoundDestination(int32_t channels, int32_t rate, int32_t sampleSize) {
  audioEnabled = channels != 0 && rate != 0;
  if (!audioEnabled) return;
  destRequest = {channels, rate, sampleSize};
}

void MovieWriter::setSoundFormats(OSType sourceCode, OSType destinationCode) {
  sourceFormat.flags = 0;
  sourceFormat.format = sourceCode;
  sourceFormat.buffer = nullptr;
  sourceFormat.reserved = 0;
  destFormat.flags = 0;
  destFormat.format = destinationCode;
  destFormat.sampleCount = 0;
  destFormat.buffer = nullptr;
  destFormat.reserved = 0;
}

void MovieWriter::setParameters(int32_t newWidth, int32_t newHeight, int32_t newFrameDuration, int32_t newTimeScale,
                                OSType newInputFormat, OSType newCodecType, int32_t srcChannels, int32_t srcRate,
                                int32_t srcSampleSize, OSType srcFormat, int32_t dstChannels, int32_t dstRate,
                                int32_t dstSampleSize, OSType dstFormat) {
  videoEnabled = newWidth != 0 && newHeight != 0;
  if (videoEnabled)
    videoRequest = {newWidth, newHeight, newFrameDuration, newTimeScale, newInputFormat, newCodecType};
  if (srcRate == 0 || dstRate == 0) {
    audioEnabled = false;
    return;
  }
  sourceFormat = wholeFormat(srcFormat);
  destFormat = wholeFormat(dstFormat);
  sourceRequest = {srcChannels, srcRate, srcSampleSize};
  destRequest = {dstChannels, dstRate, dstSampleSize};
}

bool MovieWriter::takeSoundParameters() {
  const SoundParameters& source = sourceRequest;
  const SoundParameters& dest = destRequest;
  if (!soundUsable(source.channels, source.rate, source.sampleSize) ||
      !soundUsable(dest.channels, dest.rate, dest.sampleSize)) {
    lastError = paramErr;
    qt::printDiagnostic("SoundConverter open error.\n");
    return false;
  }
  setSoundFields(sourceFormat, source.channels, source.rate, source.sampleSize);
  setSoundFields(destFormat, dest.channels, dest.rate, dest.sampleSize);
  sourceRateHz = uint32_t(source.rate);
  destRateHz = uint32_t(dest.rate);
  return true;
}
