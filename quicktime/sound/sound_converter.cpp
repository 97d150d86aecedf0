// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/sound/sound_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "quicktime/codecs/sound_decoder.h"
#include "quicktime/codecs/sound_encoder.h"
#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/time_conversion.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/sound/sound_compression.h"
#include "quicktime/sound/sound_description.h"

struct SoundConverterRecord {
  // Compressing: the host's PCM to a sound format.
  bool compresses = false;
  qt::codecs::SoundEncoderSettings encoding;
  std::unique_ptr<qt::codecs::SoundEncoder> encoder;
  uint32_t blockFrames = 0;  // the largest block GetBufferSizes sized the output for
  bool encoded = false;      // ConvertBuffer has run since the conversion began
  // Decompressing: a track's format to 'NONE' PCM.
  bool decompresses = false;
  qt::codecs::SoundInput input;
  qt::codecs::PcmLayout output;
  bool acceptsVariableBitRate = false;
  std::unique_ptr<qt::codecs::SoundDecoder> decoder;
  bool sourceExhausted = false;  // the data routine has given its last data
  bool drained = false;          // and the decoder what it held after it
  // The data the routine gave last, decoded a packet at a time as output is
  // wanted; it stays as the routine left it until the routine is called again.
  struct InputRun {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t packetBytes = 0;  // each packet's size; the whole run is one packet otherwise
    size_t next = 0;         // offset of the next packet to decode
    bool timed = false;      // its description counts the frames it lasts
    uint64_t firstFrame = 0; // where its frames start on the output's timeline
    uint64_t frames = 0;     // how many frames it lasts

    bool done() const { return next >= size; }
  } run;
  // The output's timeline: the frames the timed descriptions so far last, the
  // frames put out (silence included), and silence due before the next packet.
  uint64_t describedFrames = 0;
  uint64_t placedFrames = 0;
  uint64_t silenceDue = 0;
  std::vector<uint8_t> decoded;  // the last packet's frames, due after that silence
  // Converted output not yet handed out, from `pendingStart` on.
  std::vector<uint8_t> pending;
  // Bytes before this offset were handed out already and stay in the vector until compact()
  // removes them. It never passes pending.size(), which keeps the subtraction below from wrapping.
  size_t pendingStart = 0;

  size_t pendingBytes() const { return pending.size() - pendingStart; }
  bool holdsMore() const {
    return pendingBytes() > 0 || silenceDue > 0 || !decoded.empty() || !run.done() || !drained;
  }
  void restart() {
    sourceExhausted = drained = false;
    run = InputRun{};
    describedFrames = placedFrames = silenceDue = 0;
    decoded.clear();
    pending.clear();
    pendingStart = 0;
  }
};

namespace {

constexpr int kMaxCompressedChannels = 8;

bool isHostPcm(const SoundComponentData& format) { return format.sampleSize == 8 || format.sampleSize == 16; }

bool channelsUsable(int16_t channels) { return channels >= 1 && channels <= kMaxCompressedChannels; }

// The compressing direction: the host's PCM to a format the encoder writes.
OSErr checkCompressing(const SoundComponentData& input, const SoundComponentData& output,
                       qt::codecs::SoundEncoderSettings& e) {
  if (!channelsUsable(input.numChannels) || !channelsUsable(output.numChannels) ||
      output.numChannels > qt::codecs::maxSoundChannels(output.format))
    return badChannel;
  qt::codecs::SoundPacking packing;
  if (!isHostPcm(input) || !qt::codecs::soundPacking(output.format, output.sampleSize, packing)) return badFormat;
  if ((input.sampleRate >> 16) == 0 || (output.sampleRate >> 16) == 0) return paramErr;
  e.sourceChannels = input.numChannels;
  e.sourceRate = input.sampleRate >> 16;
  e.sourceBits = input.sampleSize;
  e.format = output.format;
  e.channels = output.numChannels;
  e.rate = output.sampleRate >> 16;
  e.bits = output.sampleSize;
  return noErr;
}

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
  // The longer record is only assumed through the pointer: its extra fields are not read until the
  // flag in the plain part says that they exist.
  const auto* extended = reinterpret_cast<const ExtendedSoundComponentData*>(&data);
  if ((data.flags & kExtendedSoundData) && (extended->extendedFlags & kExtendedSoundBufferSizeValid)) {
    // A negative size counts as 0, which feed() treats as no data, instead of turning into a huge
    // size_t.
    bytes = size_t(std::max(extended->bufferSize, 0));
    if (extended->extendedFlags & kExtendedSoundCommonFrameSizeValid)
      packetBytes = size_t(std::max(extended->commonFrameSize, 0));
    return;
  }
  // A plain description counts frames of uncompressed sound.
  bytes = size_t(std::max(data.sampleCount, 0)) * size_t(std::max(input.channels, 0)) *
          size_t(std::max(input.sampleSize, 0) / 8);
}

// An extended description whose sample count is valid says how many frames
// its data lasts.
bool countsFrames(const SoundComponentData& data) {
  const auto* extended = reinterpret_cast<const ExtendedSoundComponentData*>(&data);
  return (data.flags & kExtendedSoundData) && !(extended->extendedFlags & kExtendedSoundSampleCountNotValid);
}

// Takes the data routine's description as the run to decode next. Fixed
// packets go to the decoder as one run, whatever size the client gives each:
// in a classic table each frame counts as a sample.
void takeInput(SoundConverterRecord& sc, const SoundComponentData& data) {
  size_t bytes = 0, packetBytes = 0;
  describedBytes(data, sc.input, bytes, packetBytes);
  uint32_t packetFrames = 0, fixedBytes = 0;
  if (packetBytes >= bytes ||
      qt::codecs::fixedPacketSize(sc.input.format, sc.input.channels, sc.input.sampleSize, packetFrames, fixedBytes))
    packetBytes = 0;
  SoundConverterRecord::InputRun& run = sc.run;
  // Resampled output has its own count of frames: the descriptions' do not place it.
  run.timed = countsFrames(data) && sc.output.sampleRate == 0;
  run.frames = run.timed ? uint64_t(std::max(data.sampleCount, 0)) : 0;
  run.firstFrame = sc.describedFrames;
  sc.describedFrames += run.frames;
  if (!data.buffer) return;
  run.bytes = data.buffer;
  run.size = bytes;
  run.packetBytes = packetBytes;
}

// Where the run's next packet starts on the output's timeline: its share of
// the frames the run lasts.
uint64_t nextPacketFrame(const SoundConverterRecord::InputRun& run) {
  if (run.packetBytes == 0 || run.next == 0) return run.firstFrame;
  const uint64_t packets = (run.size + run.packetBytes - 1) / run.packetBytes;
  return run.firstFrame + qt::mulDiv(run.frames, run.next / run.packetBytes, packets, qt::Rounding::down);
}

// One step of output: silence that is due, else the packet decoded last,
// else the run's next packet decoded. A packet that gives frames first has
// silence put before it where its time lies past the output's end; one that
// gives none leaves the gap to the next. False when the run is done.
bool decodeStep(SoundConverterRecord& sc, size_t room) {
  const size_t frameBytes = sc.output.frameBytes();
  if (sc.silenceDue > 0) {
    const uint64_t frames = std::min<uint64_t>(sc.silenceDue, std::max<size_t>(room / frameBytes, 1));
    sc.pending.insert(sc.pending.end(), size_t(frames) * frameBytes, sc.output.sampleBits == 8 ? 0x80 : 0);
    sc.silenceDue -= frames;
    sc.placedFrames += frames;
    return true;
  }
  if (!sc.decoded.empty()) {
    sc.pending.insert(sc.pending.end(), sc.decoded.begin(), sc.decoded.end());
    sc.placedFrames += sc.decoded.size() / frameBytes;
    sc.decoded.clear();
    return true;
  }
  SoundConverterRecord::InputRun& run = sc.run;
  if (run.done()) return false;
  const uint64_t start = nextPacketFrame(run);
  const size_t size = run.packetBytes ? std::min(run.packetBytes, run.size - run.next) : run.size;
  const size_t before = sc.pending.size();
  sc.decoder->decode(run.bytes + run.next, size, sc.pending);
  run.next += size;
  const size_t made = sc.pending.size() - before;
  if (made > 0 && run.timed && start > sc.placedFrames) {
    // The frames wait behind the silence that their time asks for.
    sc.silenceDue = start - sc.placedFrames;
    sc.decoded.assign(sc.pending.begin() + long(before), sc.pending.end());
    sc.pending.resize(before);
  } else {
    sc.placedFrames += made / frameBytes;
  }
  return true;
}

// Moves the output not yet handed out to the front, before more is decoded
// behind it: only when less than a call's `capacity` is left, so that a long
// run decoded at once is handed out without moving what follows each time.
void compact(SoundConverterRecord& sc, size_t capacity) {
  if (sc.pendingStart == 0 || sc.pendingBytes() >= capacity) return;
  sc.pending.erase(sc.pending.begin(), sc.pending.begin() + long(sc.pendingStart));
  sc.pendingStart = 0;
}

}  // namespace

OSErr SoundConverterOpen(const SoundComponentData* inputFormat, const SoundComponentData* outputFormat,
                         SoundConverter* sc) {
  if (!inputFormat || !outputFormat || !sc) return paramErr;
  *sc = nullptr;
  // Owned here until release(), so a refused pair of formats frees the record and leaves the
  // caller's converter null.
  auto record = std::make_unique<SoundConverterRecord>();
  const OSErr compressing = checkCompressing(*inputFormat, *outputFormat, record->encoding);
  // A refusal to compress is not final, since the pair may still decompress; its error is returned
  // only when both directions fail.
  record->compresses = compressing == noErr;
  record->input = inputOf(*inputFormat, inputFormat->sampleRate >> 16);
  // Decoding requires equal channel counts on both sides, so a change from mono to stereo can only
  // be met by the compressing direction.
  record->decompresses = outputFormat->format == kSoundNotCompressed &&
                         qt::codecs::isSupportedPcmBits(outputFormat->sampleSize) &&
                         outputFormat->numChannels == inputFormat->numChannels && inputFormat->numChannels > 0 &&
                         qt::codecs::canDecode(record->input);
  if (!record->compresses && !record->decompresses) return compressing;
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
  if (!infoPtr) return paramErr;
  if (selector == siCompressionChannels) {
    const int16_t channels = *static_cast<const int16_t*>(infoPtr);
    if (!channelsUsable(channels) || channels > qt::codecs::maxSoundChannels(sc->encoding.format)) return badChannel;
    sc->encoding.channels = channels;
    return noErr;
  }
  // The compressor's parameters are the ones it gave: nothing to set.
  if (selector == siCompressionParams) return noErr;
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
  if (selector == siClientAcceptsVBR) {
    *static_cast<uint8_t*>(infoPtr) = sc->acceptsVariableBitRate;
    return noErr;
  }
  if (selector == siSourceIsExhausted) {
    *static_cast<uint8_t*>(infoPtr) = sc->sourceExhausted;
    return noErr;
  }
  if (selector == siPacketsDecodeAlone) {
    // A resampler carries its filter's history from packet to packet.
    *static_cast<uint8_t*>(infoPtr) =
        sc->decompresses && sc->output.sampleRate == 0 && qt::codecs::packetsDecodeAlone(sc->input);
    return noErr;
  }
  if (selector == siCompressionFactor)
    return GetCompressionInfo(fixedCompression, sc->encoding.format, int16_t(sc->encoding.channels),
                              int16_t(sc->encoding.bits), static_cast<CompressionInfoPtr>(infoPtr));
  // The decoder's configuration, for the description's 'wave' atom: a new
  // handle the caller disposes of, or null for formats without one.
  if (selector == siCompressionParams) {
    return qt::guardAllocation([&] {
      const std::vector<uint8_t> configuration = qt::codecs::soundConfiguration(sc->encoding);
      Handle handle = nullptr;
      if (!configuration.empty()) {
        handle = NewHandle(Size(configuration.size()));
        if (!handle) return MemError();
        std::memcpy(*handle, configuration.data(), configuration.size());
      }
      *static_cast<Handle*>(infoPtr) = handle;
      return OSErr(noErr);
    });
  }
  return siUnknownInfoType;
}

OSErr SoundConverterBeginConversion(SoundConverter sc) {
  if (!sc) return paramErr;
  OSErr error = noErr;
  sc->encoded = false;
  if (sc->compresses) sc->encoder = qt::codecs::SoundEncoder::open(sc->encoding, error);
  if (!sc->decompresses) return error;
  sc->decoder = qt::codecs::SoundDecoder::open(sc->input, sc->output);
  sc->restart();
  return sc->decoder || sc->encoder ? noErr : badFormat;
}

OSErr SoundConverterFillBuffer(SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP,
                               void* fillBufferDataRefCon, void* outputBuffer, uint32_t outputBufferByteSize,
                               uint32_t* bytesWritten, uint32_t* framesWritten, uint32_t* outputFlags) {
  if (!sc || !sc->decoder || !fillBufferDataUPP || !outputBuffer || !bytesWritten || !framesWritten ||
      !outputFlags)
    return paramErr;
  const size_t frameBytes = sc->output.frameBytes();
  const size_t capacity = outputBufferByteSize / frameBytes * frameBytes;
  compact(*sc, capacity);
  int emptyAnswers = 0;
  while (sc->pendingBytes() < capacity && emptyAnswers < kMaxEmptyAnswers) {
    const size_t before = sc->pending.size();
    if (decodeStep(*sc, capacity - sc->pendingBytes())) {
      if (sc->pending.size() != before) emptyAnswers = 0;
      continue;
    }
    // The run is done: the data routine gives the next, or the decoder drains.
    if (sc->sourceExhausted) {
      if (sc->drained) break;
      sc->decoder->drain(sc->pending);
      sc->drained = true;
      continue;
    }
    SoundComponentDataPtr data = nullptr;
    const bool more = fillBufferDataUPP(&data, fillBufferDataRefCon);
    sc->run = SoundConverterRecord::InputRun{};
    if (data) takeInput(*sc, *data);
    sc->sourceExhausted = !more;
    ++emptyAnswers;
  }
  const size_t bytes = std::min(sc->pendingBytes() / frameBytes * frameBytes, capacity);
  if (bytes > 0) std::memcpy(outputBuffer, sc->pending.data() + sc->pendingStart, bytes);
  sc->pendingStart += bytes;
  *bytesWritten = uint32_t(bytes);
  *framesWritten = uint32_t(bytes / frameBytes);
  *outputFlags = sc->holdsMore() ? kSoundConverterHasLeftOverData : 0;
  return noErr;
}

OSErr SoundConverterEndConversion(SoundConverter sc, void* outputPtr, uint32_t* numFramesOut, uint32_t* numBytesOut) {
  if (!sc || !numFramesOut || !numBytesOut) return paramErr;
  *numFramesOut = *numBytesOut = 0;
  sc->decoder.reset();
  sc->restart();
  // A converter that also decompresses ends its compression only when it compressed.
  if (!sc->encoder || (sc->decompresses && !sc->encoded)) {
    sc->encoder.reset();
    return noErr;
  }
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
  // A format is uncompressed when a packet is one sample and both sizes agree. The packet size is
  // one channel's, so 34 bytes at 2 channels make a bytesPerFrame of 68; a channel count below 1
  // is taken as 1.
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
  // A target of 1000 bytes with 4-byte frames holds 250 frames. From 44100 to 22050 Hz they make
  // 125 destination frames, enough for a 64-frame packet, while a target of 400 bytes would make
  // 50 and be refused.
  const uint32_t frames = inputBytesTarget > 0 ? uint32_t(inputBytesTarget) / frameBytes : 0;
  // A block that cannot make one whole packet of the destination is too small.
  const uint64_t destinationFrames = uint64_t(frames) * sc->encoding.rate / sc->encoding.sourceRate;
  if (frames == 0 || destinationFrames < packing.samplesPerPacket) return paramErr;
  *inputFrames = frames;
  *inputBytes = frames * frameBytes;
  *outputBytes = uint32_t(qt::codecs::maxSoundOutputBytes(sc->encoding, frames));
  // Becomes the limit for ConvertBuffer. It starts at 0, so until this call succeeds every block
  // with frames in it is refused.
  sc->blockFrames = frames;
  return noErr;
}

OSErr SoundConverterConvertBuffer(SoundConverter sc, const void* inputPtr, uint32_t numInputFrames, void* outputPtr,
                                  uint32_t* numOutputFrames, uint32_t* numOutputBytes) {
  if (!sc || !sc->encoder || !inputPtr || !outputPtr || !numOutputFrames || !numOutputBytes) return paramErr;
  // The output buffer holds what a block of the size given by GetBufferSizes makes.
  if (numInputFrames > sc->blockFrames) return paramErr;
  // Tells EndConversion that the encoder has work to finish; without it, a converter that also
  // decompresses would discard the encoder and its last frames.
  sc->encoded = true;
  return sc->encoder->convert(static_cast<const uint8_t*>(inputPtr), numInputFrames, static_cast<uint8_t*>(outputPtr),
                              *numOutputFrames, *numOutputBytes);
}

namespace qt {

OSErr decodedSoundFormat(const SoundComponentData& input, uint32_t inputRateHz, const void* params,
                         uint32_t paramsSize, const void* firstPacket, uint32_t packetSize, int32_t& channels,
                         uint32_t& rateHz) {
  // The rate comes separately in hertz because the 16.16 field of the description cannot hold
  // 65536 Hz or more.
  codecs::SoundInput described = inputOf(input, inputRateHz);
  if (params) {
    const auto* bytes = static_cast<const uint8_t*>(params);
    described.parameters.assign(bytes, bytes + paramsSize);
  }
  // An undecodable format gives noCodecErr, whereas badFormat below means that the parameters and
  // first packet did not yield a channel count and rate.
  if (!codecs::canDecode(described)) return noCodecErr;
  // Received in locals, so the caller's values stay as they were on failure.
  int decodedChannels = 0;
  uint32_t decodedRate = 0;
  if (!codecs::decodedFormat(described, static_cast<const uint8_t*>(firstPacket), packetSize, decodedChannels,
                             decodedRate))
    return badFormat;
  channels = decodedChannels;
  rateHz = decodedRate;
  return noErr;
}

bool linearPcmFlags(OSType format, int16_t sampleSize, uint32_t& flags) {
  return codecs::linearPcmFlags(format, sampleSize, flags);
}

bool soundPacketSize(OSType format, int32_t channels, int32_t sampleSize, uint32_t& frames, uint32_t& bytes) {
  return codecs::fixedPacketSize(format, channels, sampleSize, frames, bytes);
}

}  // namespace qt
