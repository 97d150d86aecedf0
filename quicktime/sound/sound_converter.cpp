#include "quicktime/sound/sound_converter.h"

#include <memory>

#include "quicktime/codecs/sound_encoder.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/sound/sound_compression.h"

struct SoundConverterRecord {
  qt::codecs::SoundEncoderSettings encoding;
  std::unique_ptr<qt::codecs::SoundEncoder> encoder;
  uint32_t blockFrames = 0;  // the largest block GetBufferSizes sized the output for
};

namespace {

constexpr int kMaxChannels = 8;

bool isHostPcm(const SoundComponentData& format) { return format.sampleSize == 8 || format.sampleSize == 16; }

bool channelsUsable(int16_t channels) { return channels >= 1 && channels <= kMaxChannels; }

}  // namespace

OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc) {
  if (!inputFormat || !outputFormat || !sc) return paramErr;
  *sc = nullptr;
  if (!channelsUsable(inputFormat->numChannels) || !channelsUsable(outputFormat->numChannels)) return badChannel;
  qt::codecs::SoundPacking packing;
  if (!isHostPcm(*inputFormat) || !qt::codecs::soundPacking(outputFormat->format, outputFormat->sampleSize, packing))
    return badFormat;
  if ((inputFormat->sampleRate >> 16) == 0 || (outputFormat->sampleRate >> 16) == 0) return paramErr;
  auto record = std::make_unique<SoundConverterRecord>();
  qt::codecs::SoundEncoderSettings& e = record->encoding;
  e.sourceChannels = inputFormat->numChannels;
  e.sourceRate = inputFormat->sampleRate >> 16;
  e.sourceBits = inputFormat->sampleSize;
  e.format = outputFormat->format;
  e.channels = outputFormat->numChannels;
  e.rate = outputFormat->sampleRate >> 16;
  e.bits = outputFormat->sampleSize;
  *sc = record.release();
  return noErr;
}

OSErr SoundConverterClose(SoundConverter sc) {
  if (!sc) return paramErr;
  delete sc;
  return noErr;
}

OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
  if (!sc || !infoPtr) return paramErr;
  if (selector == siCompressionChannels) {
    const int16_t channels = *static_cast<const int16_t*>(infoPtr);
    if (!channelsUsable(channels)) return badChannel;
    sc->encoding.channels = channels;
    return noErr;
  }
  if (selector == siInputRateHertz || selector == siOutputRateHertz) {
    const uint32_t rate = *static_cast<const uint32_t*>(infoPtr);
    if (rate == 0) return paramErr;
    (selector == siInputRateHertz ? sc->encoding.sourceRate : sc->encoding.rate) = rate;
    return noErr;
  }
  return siUnknownInfoType;
}

OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
  if (!sc || !infoPtr) return paramErr;
  if (selector == siCompressionFactor)
    return GetCompressionInfo(fixedCompression, sc->encoding.format, int16_t(sc->encoding.channels),
                              int16_t(sc->encoding.bits), static_cast<CompressionInfoPtr>(infoPtr));
  // None of the formats written here has compressor parameters.
  if (selector == siCompressionParams) {
    *static_cast<Handle*>(infoPtr) = nullptr;
    return noErr;
  }
  return siUnknownInfoType;
}

OSErr SoundConverterBeginConversion(SoundConverter sc) {
  if (!sc) return paramErr;
  OSErr error = noErr;
  sc->encoder = qt::codecs::SoundEncoder::open(sc->encoding, error);
  return error;
}

OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* numFramesOut, uint32_t* numBytesOut) {
  if (!sc || !numFramesOut || !numBytesOut) return paramErr;
  *numFramesOut = *numBytesOut = 0;
  if (!sc->encoder) return noErr;
  if (!outputPtr) return paramErr;
  const OSErr error = sc->encoder->finish(static_cast<uint8_t*>(outputPtr), *numFramesOut, *numBytesOut);
  sc->encoder.reset();
  return error;
}

OSErr GetCompressionInfo(int16_t /*compressionID*/, OSType compressionType, int16_t numChannels, int16_t sampleSize,
                         CompressionInfoPtr cp) {
  if (!cp) return paramErr;
  qt::codecs::SoundPacking packing;
  if (!qt::codecs::soundPacking(compressionType, sampleSize, packing)) return badFormat;
  const bool compressed = packing.samplesPerPacket > 1 || packing.bytesPerSample != packing.bytesPerPacket;
  *cp = CompressionInfo{int32_t(sizeof(CompressionInfo)),
                        compressionType,
                        int16_t(compressed ? fixedCompression : notCompressed),
                        uint16_t(packing.samplesPerPacket),
                        uint16_t(packing.bytesPerPacket),
                        uint16_t(packing.bytesPerPacket * uint32_t(numChannels > 0 ? numChannels : 1)),
                        uint16_t(packing.bytesPerSample),
                        0};
  return noErr;
}

OSErr SoundConverterGetBufferSizes(SoundConverter sc, int32_t inputBytesTarget, uint32_t* inputFrames,
                                   uint32_t* inputBytes, uint32_t* outputBytes) {
  if (!sc || !inputFrames || !inputBytes || !outputBytes) return paramErr;
  qt::codecs::SoundPacking packing;
  (void)qt::codecs::soundPacking(sc->encoding.format, sc->encoding.bits, packing);
  const uint32_t frameBytes = uint32_t(sc->encoding.sourceChannels * (sc->encoding.sourceBits / 8));
  const uint32_t frames = inputBytesTarget > 0 ? uint32_t(inputBytesTarget) / frameBytes : 0;
  // A block that cannot make one whole packet of the destination is too small.
  const uint64_t destinationFrames = uint64_t(frames) * sc->encoding.rate / sc->encoding.sourceRate;
  if (frames == 0 || destinationFrames < packing.samplesPerPacket) return paramErr;
  *inputFrames = frames;
  *inputBytes = frames * frameBytes;
  *outputBytes = uint32_t(qt::codecs::maxSoundOutputBytes(sc->encoding, frames));
  sc->blockFrames = frames;
  return noErr;
}

OSErr SoundConverterConvertBuffer(SoundConverter sc, const void* inputPtr, uint32_t numInputFrames, void* outputPtr,
                                  uint32_t* numOutputFrames, uint32_t* numOutputBytes) {
  if (!sc || !sc->encoder || !inputPtr || !outputPtr || !numOutputFrames || !numOutputBytes) return paramErr;
  // The output buffer holds what a block of the size given by GetBufferSizes makes.
  if (numInputFrames > sc->blockFrames) return paramErr;
  return sc->encoder->convert(static_cast<const uint8_t*>(inputPtr), numInputFrames, static_cast<uint8_t*>(outputPtr),
                              *numOutputFrames, *numOutputBytes);
}
