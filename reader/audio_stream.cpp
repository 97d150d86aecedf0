// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/audio_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "qtplugin.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/sound/sound_description.h"

namespace {

constexpr int16_t kVariableBitRate = -2;
constexpr int32_t kExtendedRecordSize = 68;  // an ExtendedSoundComponentData on the 32-bit platform
// One fetch holds about four seconds at most; a description claiming absurd
// rates or channel counts gets no larger buffer than this.
constexpr int64_t kMaxFetchSize = 1 << 24;

void channelDone(SndChannelPtr, SndCommand*) {}

void emptyDescription(ExtendedSoundComponentData& data) {
  data.desc.sampleCount = 0;
  data.desc.buffer = nullptr;
  data.bufferSize = 0;
  data.commonFrameSize = 0;
}

// A fetch time in a gap of the decode times (between fragments): the time up
// to the next sample passes without sound, described as frames without bytes.
bool describeGap(SoundFetchState& f) {
  TimeValue64 next = -1;
  GetMediaNextInterestingDecodeTime(f.soundMedia, nextTimeMediaSample, f.fetchTime, kFixedOne, &next, nullptr);
  if (next <= f.fetchTime || next >= f.fetchEnd) return false;
  emptyDescription(f.data);
  f.data.desc.sampleCount =
      int32_t(std::min<uint64_t>(f.framesBefore(next) - f.framesBefore(f.fetchTime), std::numeric_limits<int32_t>::max()));
  f.fetchTime = next;
  return true;
}

}  // namespace

SoundStream::SoundStream(OSErr& status) : lastError(status) {}

SoundStream::~SoundStream() {
  uint32_t endFrames = 0;
  uint32_t endBytes = 0;
  if (conversionBegun) SoundConverterEndConversion(soundConverter, currentBuffer, &endFrames, &endBytes);
  if (lastError == noErr && currentHeader && endFrames != 0) {
    currentHeader->u.numFrames = int32_t(endFrames);
    SndDoCommand(soundChannel, currentCommand, true);
  }
  if (soundChannel) lastError = SndDisposeChannel(soundChannel, false);
  if (fetch.sampleData) DisposeHandle(fetch.sampleData);
  if (soundConverter) SoundConverterClose(soundConverter);
  for (Ptr buffer : outputBuffers)
    if (buffer) DisposePtr(buffer);
}

int32_t SoundStream::start(Track track) {
  lastError = noErr;
  const Media media = track ? GetTrackMedia(track) : nullptr;
  if (!media || openConverter(media) != 0 || makeBuffers() != 0) return -1;
  lastError = SoundConverterBeginConversion(soundConverter);
  if (lastError != noErr) return -1;
  conversionBegun = true;
  openChannel();
  soundEdits.build(track, trackSound.sampleRateHz);
  uint8_t packetsAlone = 0;
  soundSeeks = SoundConverterGetInfo(soundConverter, siPacketsDecodeAlone, &packetsAlone) == noErr && packetsAlone &&
               int64_t(GetMediaTimeScale(media)) == int64_t(trackSound.sampleRateHz);
  // A channel that failed to open leaves its error for the requests.
  return lastError == noErr ? convertFirstSoundBlock() : 0;
}

// Converts the first block at start, as the first request would, and keeps it
// for that request: sound none of whose packets decodes (within the attempts
// a request makes) is then no sound stream, as sound no decoder reads. 0, or
// -1 with nothing converted.
int32_t SoundStream::convertFirstSoundBlock() {
  for (int attempt = 0; attempt < kSoundAttempts; ++attempt) {
    const int32_t result = convertSoundBlock();
    if (result == 0) {
      firstBlockHeld = true;
      return 0;
    }
    if (result == 1 || lastError != noErr) break;
  }
  if (lastError == noErr) lastError = badFormat;
  return -1;
}

int32_t SoundStream::openConverter(Media media) {
  lastError = readSoundDescription(media, decompressionParams, trackSound);
  if (lastError != noErr) return -1;
  // The converter would take sound that no decoder reads for PCM to be compressed.
  if (!trackSound.decodable) {
    lastError = noCodecErr;
    return -1;
  }

  converterInput = soundComponentData(trackSound, trackSound.format);
  converterOutput = soundComponentData(trackSound, kSoundNotCompressed);
  converterOutput.flags = 0;
  fetch.variableBitRate = trackSound.compressionId == kVariableBitRate;

  lastError = SoundConverterOpen(&converterInput, &converterOutput, &soundConverter);
  if (lastError != noErr) return -1;
  SoundConverterSetInfo(soundConverter, siClientAcceptsVBR, reinterpret_cast<void*>(1));
  lastError = SoundConverterSetInfo(soundConverter, siDecompressionParams, decompressionParams.get());
  decompressionParams.reset();
  if (lastError == siUnknownInfoType) lastError = noErr;
  if (lastError != noErr) return -1;

  // The real rate, also for rates that the 16.16 field cannot hold.
  const int64_t limit = (4 * int64_t(trackSound.sampleRateHz) + 4000) * int64_t(converterInput.numChannels);
  fetch.fetchSizeLimit = int32_t(std::min(limit, kMaxFetchSize));
  fetch.fetchTime = 0;
  fetch.soundMedia = media;
  fetch.fetchEnd = GetMediaDuration64(media);
  fetch.mediaScale = GetMediaTimeScale(media);
  fetch.frameRate = trackSound.sampleRateHz;
  fetch.moreData = true;
  return 0;
}

int32_t SoundStream::makeBuffers() {
  outputBufferSize = QTPLUGIN_SOUND_BLOCK_BYTES;
  for (Ptr& buffer : outputBuffers) {
    buffer = NewPtr(QTPLUGIN_SOUND_BLOCK_BYTES);
    if (MemError() != noErr) return -1;
  }
  CmpSoundHeader& sound = playHeaders[0].u;
  playHeaders[0] = ScheduledSoundHeader{};
  sound.samplePtr = reinterpret_cast<uint8_t*>(outputBuffers[0]);
  sound.numChannels = converterOutput.numChannels;
  sound.sampleRate = converterOutput.sampleRate;
  sound.encode = cmpSH;
  sound.baseFrequency = 60;
  sound.format = kSoundNotCompressed;
  sound.compressionID = -1;
  sound.sampleSize = converterOutput.sampleSize;
  playHeaders[0].flags = kScheduledSoundDoCallBack;
  playHeaders[1] = playHeaders[0];
  playHeaders[1].u.samplePtr = reinterpret_cast<uint8_t*>(outputBuffers[1]);

  fetch.sampleData = NewHandle(fetch.fetchSizeLimit);
  if (MemError() != noErr) return -1;
  HLock(fetch.sampleData);
  fetch.data = ExtendedSoundComponentData{};
  fetch.data.desc = converterInput;
  fetch.data.desc.flags = kExtendedSoundData;
  fetch.data.desc.buffer = reinterpret_cast<uint8_t*>(*fetch.sampleData);
  fetch.data.recordSize = kExtendedRecordSize;
  fetch.data.extendedFlags = kExtendedSoundBufferSizeValid;
  if (fetch.variableBitRate) fetch.data.extendedFlags |= kExtendedSoundCommonFrameSizeValid;
  return 0;
}

// A channel whose creation fails leaves its result in the status, which
// fails every request: the start itself goes on.
void SoundStream::openChannel() {
  channelRoutine = channelDone;
  lastError = SndNewChannel(&soundChannel, sampledSynth, 0, channelRoutine);
  fillRoutine = fillSoundData;
  for (int i = 0; i < 2; ++i)
    playCommands[i] = SndCommand{scheduledSoundCmd, 0, reinterpret_cast<intptr_t>(&playHeaders[i])};
}

bool SoundStream::fillSoundData(SoundComponentDataPtr* dataOut, void* fetchState) {
  SoundFetchState& f = *static_cast<SoundFetchState*>(fetchState);
  if (f.fetchTime >= f.fetchEnd) {
    f.moreData = false;
    emptyDescription(f.data);
  }
  if (f.moreData) {
    // Times in 64 bits: a long recording at a high rate passes 2^31 units.
    ByteCount size = 0;
    ItemCount sampleCount = 0;
    TimeValue64 sampleTime = 0, durationPerSample = 0;
    const OSErr result = GetMediaSample2(f.soundMedia, reinterpret_cast<uint8_t*>(*f.sampleData),
                                         ByteCount(f.fetchSizeLimit), &size, f.fetchTime, &sampleTime,
                                         &durationPerSample, nullptr, nullptr, nullptr, 0, &sampleCount, nullptr);
    if (result == noErr) {
      const int64_t fetched = durationPerSample * int64_t(sampleCount);
      f.fetchTime = sampleTime + fetched;
      // The frames the samples last, so that the converter puts each packet
      // at its own time, with silence where the decoded frames fall short.
      const uint64_t frames = f.framesBefore(f.fetchTime) - f.framesBefore(sampleTime);
      f.data.desc.sampleCount = int32_t(std::min<uint64_t>(frames, std::numeric_limits<int32_t>::max()));
      f.data.desc.buffer = reinterpret_cast<uint8_t*>(*f.sampleData);
      f.data.bufferSize = int32_t(size);
      if (f.variableBitRate && sampleCount > 0) f.data.commonFrameSize = int32_t(size / sampleCount);
      if (size == 0) {
        f.moreData = false;
        f.data.desc.buffer = nullptr;
        f.data.bufferSize = 0;
        f.data.commonFrameSize = 0;
      }
      // A fetch that does not move on would hand out the same samples forever.
      if (fetched <= 0) f.moreData = false;
    } else if (result != invalidTime || !describeGap(f)) {
      f.moreData = false;
      emptyDescription(f.data);
    }
  }
  *dataOut = &f.data.desc;
  return f.moreData;
}

// One converter call into the next output buffer: 0 with `bytesWritten`
// bytes in `currentBuffer`, 1 at the end of the sound, -1 for nothing.
int32_t SoundStream::convertSoundBlock() {
  if (firstBlockHeld) {
    firstBlockHeld = false;
    return 0;
  }
  const int index = bufferToggle;
  bufferToggle = 1 - bufferToggle;
  currentBuffer = outputBuffers[index];
  currentCommand = &playCommands[index];
  currentHeader = &playHeaders[index];
  const uint64_t size = leadFrames > 0 ? std::min<uint64_t>(uint64_t(outputBufferSize), leadFrames * soundFrameBytes())
                                       : uint64_t(outputBufferSize);
  lastError = SoundConverterFillBuffer(soundConverter, fillRoutine, &fetch, currentBuffer, uint32_t(size),
                                       &bytesWritten, &framesWritten, &outputFlags);
  if (lastError != noErr) return -1;
  leadFrames -= std::min<uint64_t>(leadFrames, framesWritten);
  if (!(outputFlags & kSoundConverterHasLeftOverData) && bytesWritten == 0) return 1;
  currentHeader->u.numFrames = int32_t(framesWritten);
  return bytesWritten == 0 ? -1 : 0;
}

size_t SoundStream::soundFrameBytes() const {
  return size_t(converterOutput.numChannels) * size_t(converterOutput.sampleSize / 8);
}

// Copies `bytes` of converter output to the host, widening 8-bit samples to 16 bits.
void SoundStream::deliverSound(uint8_t* destination, const uint8_t* source, size_t bytes, int32_t* blockSize) {
  if (converterInput.sampleSize == 8) {
    for (size_t i = 0; i < bytes; ++i) {
      const auto sample = int16_t(int32_t(source[i]) * 256 - 32768);
      std::memcpy(destination + 2 * i, &sample, 2);
    }
    *blockSize = int32_t(2 * bytes);
  } else {
    std::memcpy(destination, source, bytes);
    *blockSize = int32_t(bytes);
  }
}

void SoundStream::markSoundBlock(uint64_t frames) {
  soundBlock = SoundBlockTiming{presentedFrames, frames, trackSound.sampleRateHz};
  presentedFrames += frames;
}

int32_t SoundStream::nextBlock(uint8_t* destination, int32_t* blockSize, int64_t* position) {
  if (lastError != noErr || !soundConverter || !conversionBegun || !destination || !blockSize || !position) return -1;
  int32_t result = 0;
  if (soundEdits.showsWholeMedia()) {
    result = convertSoundBlock();
    if (result != 0) return result;
    deliverSound(destination, reinterpret_cast<const uint8_t*>(currentBuffer), bytesWritten, blockSize);
    markSoundBlock(bytesWritten / soundFrameBytes());
  } else {
    result = nextEditedSoundBlock(destination, blockSize);
    if (result != 0) return result;
  }
  *position = fetch.fetchTime;
  return 0;
}

// The next block of what the edits present: silence for an empty edit,
// decoded frames inside an edit, those before or between edits skipped.
int32_t SoundStream::nextEditedSoundBlock(uint8_t* destination, int32_t* blockSize) {
  const size_t frameBytes = soundFrameBytes();
  const uint64_t capacity = uint64_t(outputBufferSize) / frameBytes;
  const std::vector<SoundStretch>& stretches = soundEdits.stretches();
  while (stretchIndex < stretches.size()) {
    const SoundStretch& stretch = stretches[stretchIndex];
    const uint64_t left = stretch.frames - stretchDone;
    if (left == 0) {
      ++stretchIndex;
      stretchDone = 0;
      continue;
    }
    if (stretch.silent) {
      const uint64_t frames = std::min(left, capacity);
      // Silence is 0 in 16-bit and wider samples, and 8-bit silence widens to 0.
      const size_t bytes = size_t(frames) * frameBytes * (converterInput.sampleSize == 8 ? 2 : 1);
      std::memset(destination, 0, bytes);
      *blockSize = int32_t(bytes);
      stretchDone += frames;
      markSoundBlock(frames);
      return 0;
    }
    if (heldOffset == heldFrames) {
      seekSound(stretch.from + stretchDone);
      const int32_t result = convertSoundBlock();
      if (result != 0) return result;
      heldFrames = bytesWritten / frameBytes;
      heldOffset = 0;
      decodedFrames += heldFrames;
    }
    const uint64_t at = decodedFrames - heldFrames + heldOffset;
    const uint64_t wanted = stretch.from + stretchDone;
    if (at < wanted) {
      heldOffset += std::min(wanted - at, heldFrames - heldOffset);
      continue;
    }
    if (at > wanted) {
      // Frames the edit shows that lie before what the converter gave: none to give.
      stretchDone += std::min(at - wanted, left);
      continue;
    }
    const uint64_t frames = std::min(left, heldFrames - heldOffset);
    deliverSound(destination, reinterpret_cast<const uint8_t*>(currentBuffer) + heldOffset * frameBytes,
                 size_t(frames) * frameBytes, blockSize);
    heldOffset += frames;
    stretchDone += frames;
    markSoundBlock(frames);
    return 0;
  }
  return 1;
}

// Begins the conversion again nearer `wanted`, the next frame to deliver,
// when whole blocks of the converter's output lie before it: the fetch starts
// at the sample that holds the first frame of the block that holds `wanted`,
// and the blocks come out as they would from the start. Without seeking, an
// edit far into the media is reached by decoding all that comes before it.
void SoundStream::seekSound(uint64_t wanted) {
  if (!soundSeeks) return;
  const uint64_t blockFrames = uint64_t(outputBufferSize) / soundFrameBytes();
  const uint64_t blockStart = wanted / blockFrames * blockFrames;
  if (blockStart <= decodedFrames + leadFrames) return;
  // Nothing is fetched past the media's end: the conversion may end at once.
  TimeValue64 sampleStart = fetch.fetchEnd;
  if (blockStart < uint64_t(fetch.fetchEnd) &&
      GetMediaSample2(fetch.soundMedia, nullptr, 0, nullptr, TimeValue64(blockStart), &sampleStart, nullptr, nullptr,
                      nullptr, nullptr, 0, nullptr, nullptr) != noErr)
    return;
  if (uint64_t(sampleStart) <= decodedFrames) return;
  uint32_t frames = 0, bytes = 0;
  SoundConverterEndConversion(soundConverter, nullptr, &frames, &bytes);
  firstBlockHeld = false;
  lastError = SoundConverterBeginConversion(soundConverter);
  conversionBegun = lastError == noErr;
  fetch.fetchTime = sampleStart;
  fetch.moreData = true;
  decodedFrames = uint64_t(sampleStart);
  leadFrames = blockStart > decodedFrames ? blockStart - decodedFrames : 0;
}
