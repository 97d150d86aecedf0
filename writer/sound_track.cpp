// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound track: the host's PCM converted block by block into the
// destination format and added as runs of samples.
#include <cstring>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/sound_track_writer.h"

namespace {

constexpr int16_t kFullVolume = 0x100;

}  // namespace

// A host that finishes without stopping the track keeps what it added: the
// samples stay in the movie; the converter and the buffers go.
SoundTrackWriter::~SoundTrackWriter() { releaseSound(); }

int32_t SoundTrackWriter::start(Movie movie, const SoundRequest& request, int32_t& blockFramesOut,
                                int32_t* blockBytesOut, int32_t blockBytes) {
  if (beginAudio(movie, request, blockFramesOut, blockBytesOut, blockBytes) != 0) {
    discardSoundTrack();
    return -1;
  }
  started = true;
  return 0;
}

int32_t SoundTrackWriter::addBlock(const uint8_t* samples, int32_t* bytesOut) {
  uint32_t frames = 0;
  const uint8_t* whole = soundIntake.take(samples, frames);
  return addAudioBlock(whole, frames, bytesOut);
}

int32_t SoundTrackWriter::stop() {
  started = false;
  return endAudio();
}

bool SoundTrackWriter::setUpSoundTrack(Movie movie) {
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

int32_t SoundTrackWriter::beginAudio(Movie movie, const SoundRequest& request, int32_t& blockFramesOut,
                                     int32_t* blockBytesOut, int32_t blockBytes) {
  lastError = noErr;
  int32_t accepted = 0;
  if (!takeSoundParameters(request) || !setUpSoundTrack(movie) || !openSoundConverter() || !readCompressionInfo() ||
      !settleBlockSize(blockFramesOut, accepted, blockBytes) || !startSoundIntake(accepted))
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

void SoundTrackWriter::failConversion() {
  qt::printDiagnostic("NewPtrClear error");
  if (outputBuffer) DisposePtr(outputBuffer);
  outputBuffer = nullptr;
}

int32_t SoundTrackWriter::addConvertedSound(int32_t* bytesOut) {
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

int32_t SoundTrackWriter::addAudioBlock(const uint8_t* samples, uint32_t frames, int32_t* bytesOut) {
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

void SoundTrackWriter::releaseSound() {
  if (outputBuffer) DisposePtr(outputBuffer);
  outputBuffer = nullptr;
  if (soundConverter) SoundConverterClose(soundConverter);
  soundConverter = nullptr;
  for (Handle* handle : {&soundData, &soundDescription, &compressionParams}) {
    if (*handle) DisposeHandle(*handle);
    *handle = nullptr;
  }
}

int32_t SoundTrackWriter::endAudio() {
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

void SoundTrackWriter::discardSoundTrack() {
  releaseSound();
  if (soundTrack) DisposeMovieTrack(soundTrack);
  soundTrack = nullptr;
  soundMedia = nullptr;
}
