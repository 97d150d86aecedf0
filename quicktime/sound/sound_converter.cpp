#include "quicktime/sound/sound_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/sound/sound_description.h"

struct SoundConverterRecord {
  qt::codecs::SoundInput input;
  qt::codecs::PcmLayout output;
  bool acceptsVariableBitRate = false;
  std::unique_ptr<qt::codecs::SoundDecoder> decoder;
  bool sourceExhausted = false;
  // Converted output not yet handed out, from `pendingStart` on.
  std::vector<uint8_t> pending;
  size_t pendingStart = 0;

  size_t pendingBytes() const { return pending.size() - pendingStart; }
};

namespace {

// The data routine may answer "more follows" without giving bytes; after this
// many such answers in a row the call returns what it has.
constexpr int kMaxEmptyAnswers = 16;

qt::codecs::SoundInput inputOf(const SoundComponentData& format, uint32_t rateHz) {
  qt::codecs::SoundInput input;
  input.format = format.format;
  input.channels = format.numChannels;
  input.sampleRate = rateHz;
  input.sampleSize = format.sampleSize;
  input.linearFlags = uint32_t(format.flags);
  return input;
}

// The bytes that a data description holds, and the size of each of its
// packets when it gives one (0: the bytes go to the decoder together).
void describedBytes(const SoundComponentData& data, const qt::codecs::SoundInput& input, size_t& bytes,
                    size_t& packetBytes) {
  packetBytes = 0;
  const auto* extended = reinterpret_cast<const ExtendedSoundComponentData*>(&data);
  if ((data.flags & kExtendedSoundData) && (extended->extendedFlags & kExtendedSoundBufferSizeValid)) {
    bytes = size_t(std::max(extended->bufferSize, 0));
    if (extended->extendedFlags & kExtendedSoundCommonFrameSizeValid)
      packetBytes = size_t(std::max(extended->commonFrameSize, 0));
    return;
  }
  // A plain description counts frames of uncompressed sound.
  bytes = size_t(std::max(data.sampleCount, 0)) * size_t(std::max(input.channels, 0)) *
          size_t(std::max(input.sampleSize, 0) / 8);
}

void feed(SoundConverterRecord& sc, const SoundComponentData& data) {
  size_t bytes = 0, packetBytes = 0;
  describedBytes(data, sc.input, bytes, packetBytes);
  if (!data.buffer || bytes == 0) return;
  if (packetBytes == 0 || packetBytes >= bytes) {
    sc.decoder->decode(data.buffer, bytes, sc.pending);
    return;
  }
  for (size_t at = 0; at < bytes; at += packetBytes)
    sc.decoder->decode(data.buffer + at, std::min(packetBytes, bytes - at), sc.pending);
}

void compact(SoundConverterRecord& sc) {
  if (sc.pendingStart == 0) return;
  sc.pending.erase(sc.pending.begin(), sc.pending.begin() + long(sc.pendingStart));
  sc.pendingStart = 0;
}

}  // namespace

OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc) {
  if (!inputFormat || !outputFormat || !sc) return paramErr;
  *sc = nullptr;
  if (outputFormat->format != kSoundNotCompressed || !qt::codecs::isSupportedPcmBits(outputFormat->sampleSize) ||
      outputFormat->numChannels != inputFormat->numChannels || inputFormat->numChannels <= 0)
    return badFormat;
  auto record = std::make_unique<SoundConverterRecord>();
  record->input = inputOf(*inputFormat, inputFormat->sampleRate >> 16);
  if (!qt::codecs::canDecode(record->input)) return badFormat;
  record->output.channels = outputFormat->numChannels;
  record->output.sampleBits = outputFormat->sampleSize;
  // Equal rates need no resampling; 0 keeps the rate the sound decodes at.
  record->output.sampleRate = outputFormat->sampleRate == inputFormat->sampleRate ? 0 : outputFormat->sampleRate >> 16;
  *sc = record.release();
  return noErr;
}

OSErr SoundConverterClose(SoundConverter sc) {
  if (!sc) return paramErr;
  delete sc;
  return noErr;
}

OSErr SoundConverterSetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
  if (!sc) return paramErr;
  if (selector == siClientAcceptsVBR) {
    sc->acceptsVariableBitRate = infoPtr != nullptr;
    return noErr;
  }
  if (selector == siDecompressionParams) {
    sc->input.parameters.clear();
    if (!infoPtr) return noErr;
    const auto params = static_cast<Ptr>(infoPtr);
    const Size size = GetPtrSize(params);
    if (MemError() != noErr) return paramErr;
    sc->input.parameters.assign(params, params + size);
    return noErr;
  }
  return siUnknownInfoType;
}

OSErr SoundConverterGetInfo(SoundConverter sc, OSType selector, void* infoPtr) {
  if (!sc || !infoPtr) return paramErr;
  if (selector == siClientAcceptsVBR) {
    *static_cast<uint8_t*>(infoPtr) = sc->acceptsVariableBitRate;
    return noErr;
  }
  if (selector == siSourceIsExhausted) {
    *static_cast<uint8_t*>(infoPtr) = sc->sourceExhausted;
    return noErr;
  }
  return siUnknownInfoType;
}

OSErr SoundConverterBeginConversion(SoundConverter sc) {
  if (!sc) return paramErr;
  sc->decoder = qt::codecs::SoundDecoder::open(sc->input, sc->output);
  sc->sourceExhausted = false;
  sc->pending.clear();
  sc->pendingStart = 0;
  return sc->decoder ? noErr : badFormat;
}

OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer, uint32_t outputBufferByteSize,
                               uint32_t* bytesWritten, uint32_t* framesWritten, uint32_t* outputFlags) {
  if (!sc || !sc->decoder || !fillBufferDataUPP || !outputBuffer || !bytesWritten || !framesWritten ||
      !outputFlags)
    return paramErr;
  const size_t frameBytes = sc->output.frameBytes();
  const size_t capacity = outputBufferByteSize / frameBytes * frameBytes;
  compact(*sc);
  int emptyAnswers = 0;
  while (sc->pendingBytes() < capacity && !sc->sourceExhausted && emptyAnswers < kMaxEmptyAnswers) {
    SoundComponentDataPtr data = nullptr;
    const bool more = fillBufferDataUPP(&data, fillBufferDataRefCon);
    const size_t before = sc->pending.size();
    if (data) feed(*sc, *data);
    if (!more) {
      sc->sourceExhausted = true;
      sc->decoder->drain(sc->pending);
    }
    emptyAnswers = sc->pending.size() == before ? emptyAnswers + 1 : 0;
  }
  const size_t bytes = std::min(sc->pendingBytes() / frameBytes * frameBytes, capacity);
  if (bytes > 0) std::memcpy(outputBuffer, sc->pending.data() + sc->pendingStart, bytes);
  sc->pendingStart += bytes;
  *bytesWritten = uint32_t(bytes);
  *framesWritten = uint32_t(bytes / frameBytes);
  *outputFlags = sc->pendingBytes() > 0 || !sc->sourceExhausted ? kSoundConverterHasLeftOverData : 0;
  return noErr;
}

OSErr SoundConverterEndConversion(SoundConverter sc, void*, uint32_t* numFramesOut, uint32_t* numBytesOut) {
  if (!sc) return paramErr;
  if (numFramesOut) *numFramesOut = 0;
  if (numBytesOut) *numBytesOut = 0;
  sc->decoder.reset();
  sc->pending.clear();
  sc->pendingStart = 0;
  return noErr;
}

namespace qt {

OSErr decodedSoundFormat(const SoundComponentData& input, uint32_t inputRateHz, const void* params,
                         uint32_t paramsSize, const void* firstPacket, uint32_t packetSize, int32_t& channels,
                         uint32_t& rateHz) {
  codecs::SoundInput described = inputOf(input, inputRateHz);
  if (params) {
    const auto* bytes = static_cast<const uint8_t*>(params);
    described.parameters.assign(bytes, bytes + paramsSize);
  }
  if (!codecs::canDecode(described)) return noCodecErr;
  int decodedChannels = 0;
  uint32_t decodedRate = 0;
  if (!codecs::decodedFormat(described, static_cast<const uint8_t*>(firstPacket), packetSize, decodedChannels,
                             decodedRate))
    return badFormat;
  channels = decodedChannels;
  rateHz = decodedRate;
  return noErr;
}

bool soundPacketSize(OSType format, int32_t channels, int32_t sampleSize, uint32_t& frames, uint32_t& bytes) {
  return codecs::fixedPacketSize(format, channels, sampleSize, frames, bytes);
}

}  // namespace qt
