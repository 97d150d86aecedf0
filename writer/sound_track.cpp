// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound track: the host's PCM converted block by block into the
// destination format and added as runs of samples.
#include <cstring>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/sound/sound_description.h"
#include "writer/movie_writer.h"

namespace {

constexpr int16_t kFullVolume = 0x100;
constexpr uint32_t kCompressorParamsFlag = 0x80;
constexpr int32_t kLastBlockBytes = 0x5000;
// Longer blocks are not taken: a block and its converted sound are held in memory.
constexpr int64_t kMaxBlockBytes = int64_t(1) << 24;
// The 16.16 rate field holds rates below this; a version 2 description holds the others.
constexpr uint32_t kFirstWideRate = 65536;

}  // namespace

bool MovieWriter::setUpSoundTrack() {
  soundTrack = NewMovieTrack(movie, 0, 0, kFullVolume);
  lastError = GetMoviesError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewMovieTrack error");
    return false;
  }
  // The media counts destination frames: its time scale is the rate in hertz.
  soundMedia = NewTrackMedia(soundTrack, fourcc("soun"), TimeScale(destRateHz), nullptr, 0);
  lastError = GetMoviesError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewTrackMedia error");
    return false;
  }
  soundData = NewHandle(0);
  lastError = BeginMediaEdits(soundMedia);
  if (lastError != noErr) {
    qt::printDiagnostic("BeginMediaEdits error");
    return false;
  }
  return true;
}

bool MovieWriter::openSoundConverter() {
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
  SoundConverterGetInfo(soundConverter, siCompressionParams, &compressionParams);
  if (compressionParams) {
    HLock(compressionParams);
    lastError = SoundConverterSetInfo(soundConverter, siCompressionParams, *compressionParams);
    HUnlock(compressionParams);
    if (lastError != noErr) {
      qt::printDiagnostic("ConverterErr error");
      return false;
    }
  }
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

bool MovieWriter::settleBlockSize(int32_t& blockFramesOut, int32_t& acceptedBytes, int32_t blockBytes) {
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
bool MovieWriter::startSoundIntake(int32_t blockBytes) {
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

bool MovieWriter::wideRate() const { return destRateHz >= kFirstWideRate; }

bool MovieWriter::makeSoundDescription() {
  const bool wide = wideRate();
  soundDescription = NewHandleClear(Size(wide ? sizeof(SoundDescriptionV2) : sizeof(SoundDescriptionV1)));
  if (!soundDescription) {
    lastError = MemError();
    qt::printDiagnostic("NewPtrClear error");
    return false;
  }
  if (wide) {
    // The rate as a 64-bit floating-point number; the version 0 fields hold
    // their fixed placeholders. As FFmpeg writes it: uncompressed sound as
    // 'lpcm' with the flags of its layout, the bits of one coded sample, and
    // packets of the compressed formats as samples of their own (see
    // addConvertedSound), which every reader takes.
    SoundDescriptionV2 d{};
    d.descSize = int32_t(sizeof d);
    uint32_t linearFlags = 0;
    const bool linear = qt::linearPcmFlags(destFormat.format, destFormat.sampleSize, linearFlags);
    d.dataFormat = linear ? fourcc("lpcm") : destFormat.format;
    d.formatSpecificFlags = linearFlags;
    d.dataRefIndex = 1;
    d.version = soundDescriptionVersion2;
    d.always3 = 3;
    d.always16 = 16;
    d.alwaysMinus2 = -2;
    d.always65536 = 0x10000;
    d.sizeOfStructOnly = sizeof d;
    d.audioSampleRate = double(destRateHz);
    d.numAudioChannels = uint32_t(destFormat.numChannels);
    d.always7F000000 = 0x7F000000;
    d.constBitsPerChannel = uint32_t(destCompression.bytesPerPacket) * 8 / destCompression.samplesPerPacket;
    d.constBytesPerAudioPacket = destCompression.bytesPerFrame;
    d.constLPCMFramesPerAudioPacket = destCompression.samplesPerPacket;
    std::memcpy(*soundDescription, &d, sizeof d);
  } else {
    SoundDescriptionV1 d{};
    d.desc.descSize = int32_t(sizeof d);
    d.desc.dataFormat = destFormat.format;
    d.desc.dataRefIndex = 1;
    d.desc.version = soundDescriptionVersion1;
    d.desc.numChannels = destFormat.numChannels;
    d.desc.sampleSize = destFormat.sampleSize;
    d.desc.sampleRate = destFormat.sampleRate;
    d.samplesPerPacket = destCompression.samplesPerPacket;
    d.bytesPerPacket = destCompression.bytesPerPacket;
    d.bytesPerFrame = destCompression.bytesPerFrame;
    d.bytesPerSample = destCompression.bytesPerSample;
    std::memcpy(*soundDescription, &d, sizeof d);
  }
  if (compressionParams) {
    lastError = AddSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(soundDescription),
                                             compressionParams, siDecompressionParams);
    if (lastError != noErr) {
      qt::printDiagnostic("NewPtrClear error");
      return false;
    }
  }
  return true;
}

int32_t MovieWriter::beginAudio(int32_t& blockFramesOut, int32_t* blockBytesOut, int32_t blockBytes) {
  lastError = noErr;
  int32_t accepted = 0;
  if (!takeSoundParameters() || !setUpSoundTrack() || !openSoundConverter() || !settleBlockSize(blockFramesOut, accepted, blockBytes) ||
      !startSoundIntake(accepted))
    return -1;
  if (blockBytesOut) *blockBytesOut = accepted;
  outputBuffer = NewPtrClear(Size(outputBytes));
  lastError = MemError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewPtrClear error");
    return -1;
  }
  lastError = qt::guardAllocation([&] { return SoundConverterBeginConversion(soundConverter); });
  if (lastError != noErr) {
    qt::printDiagnostic("NewPtrClear error");
    return -1;
  }
  return makeSoundDescription() ? 0 : -1;
}

void MovieWriter::failConversion() {
  qt::printDiagnostic("NewPtrClear error");
  if (outputBuffer) DisposePtr(outputBuffer);
  outputBuffer = nullptr;
}

int32_t MovieWriter::addConvertedSound(int32_t* bytesOut) {
  if (outputBytes == 0) return 0;
  SetHandleSize(soundData, Size(outputBytes));
  lastError = MemError();
  if (lastError != noErr) {
    failConversion();
    return -1;
  }
  std::memcpy(*soundData, outputBuffer, outputBytes);
  const long bytes = long(destCompression.bytesPerFrame) * long(outputFrames);
  // A version 1 description counts frames, each of them a sample; a version 2
  // one counts the packets of a compressed format, each lasting its frames.
  const bool packets = wideRate() && destCompression.samplesPerPacket > 1;
  const long samples = packets ? long(outputFrames) : long(destCompression.samplesPerPacket) * long(outputFrames);
  lastError = AddMediaSample(soundMedia, soundData, 0, uint32_t(bytes),
                             packets ? TimeValue(destCompression.samplesPerPacket) : 1,
                             reinterpret_cast<SampleDescriptionHandle>(soundDescription), samples, 0, nullptr);
  if (lastError != noErr) {
    qt::printDiagnostic("AddMediaSample error");
    return -1;
  }
  if (bytesOut) *bytesOut = int32_t(bytes);
  addSampleBytes(bytes);
  return 0;
}

int32_t MovieWriter::addAudioBlock(const uint8_t* samples, uint32_t frames, int32_t* bytesOut) {
  lastError = noErr;
  // The buffer is gone after a failed block: nothing more converts.
  if (!outputBuffer) {
    lastError = paramErr;
    failConversion();
    return -1;
  }
  lastError = qt::guardAllocation([&] {
    return SoundConverterConvertBuffer(soundConverter, samples, frames, outputBuffer, &outputFrames, &outputBytes);
  });
  if (lastError != noErr) {
    failConversion();
    return -1;
  }
  return addConvertedSound(bytesOut);
}

void MovieWriter::releaseSound() {
  if (outputBuffer) DisposePtr(outputBuffer);
  outputBuffer = nullptr;
  if (soundConverter) SoundConverterClose(soundConverter);
  soundConverter = nullptr;
  for (Handle* handle : {&soundData, &soundDescription, &compressionParams}) {
    if (*handle) DisposeHandle(*handle);
    *handle = nullptr;
  }
}

int32_t MovieWriter::endAudio() {
  lastError = noErr;
  if (soundConverter && outputBuffer) {
    lastError = qt::guardAllocation(
        [&] { return SoundConverterEndConversion(soundConverter, outputBuffer, &outputFrames, &outputBytes); });
    if (lastError != noErr) {
      failConversion();
      return -1;
    }
    // The converter's last frames are sound the host gave: they go in as one more run.
    if (addConvertedSound(nullptr) != 0) return -1;
  }
  releaseSound();
  return insertEditedMedia(soundTrack, soundMedia);
}

// As for video: a start that failed leaves no empty track in the movie.
void MovieWriter::discardSoundTrack() {
  releaseSound();
  if (soundTrack) DisposeMovieTrack(soundTrack);
  soundTrack = nullptr;
  soundMedia = nullptr;
}

int32_t MovieWriter::startAudio(int32_t* blockBytesOut, int32_t blockBytes) {
  if (!audioEnabled) return 0;
  // A track needs the movie of a successful createMovie; one sound track, started once.
  if (!movie || soundStarted || soundTrack) return -1;
  // The host learns the block length only from a start that succeeded.
  int32_t accepted = 0;
  if (beginAudio(audioBlockFrames, &accepted, blockBytes) != 0) {
    audioBlockFrames = 0;
    discardSoundTrack();
    return -1;
  }
  if (blockBytesOut) *blockBytesOut = accepted;
  soundStarted = true;
  return 0;
}

int32_t MovieWriter::addAudio(const uint8_t* samples, int32_t* bytesOut) {
  if (audioBlockFrames == 0) return 0;
  // A block needs samples and somewhere to report its size, as a frame does.
  int32_t result = -1;
  if (samples && bytesOut) {
    uint32_t frames = 0;
    const uint8_t* whole = soundIntake.take(samples, frames);
    result = addAudioBlock(whole, frames, bytesOut);
  }
  if (result != 0) qt::printDiagnostic("audio encoder error! \n");
  return result;
}

int32_t MovieWriter::stopAudio() {
  // As for video: a track that started is stopped whatever the setters said since.
  if (!soundStarted) return audioEnabled ? -1 : 0;
  soundStarted = false;
  // Blocks after the stop find no converter: they do nothing.
  audioBlockFrames = 0;
  return endAudio();
}
