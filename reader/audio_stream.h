// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound stream of a reader: a sound converter from the track's format to
// PCM at its own sample size, fed from the sound media, and the blocks that
// the track's edits present.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/core/time_conversion.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_converter.h"
#include "quicktime/sound/sound_manager.h"
#include "reader/sound_edits.h"
#include "reader/sound_format.h"
#include "reader/stream_source.h"

// What the sound converter's data routine is handed back: the description of
// the data it returns, then the reader's own fetch state.
struct SoundFetchState {
  ExtendedSoundComponentData data{};
  Handle sampleData = nullptr;  // locked for the life of the stream
  Media soundMedia = nullptr;
  TimeValue64 fetchTime = 0;   // sound media time units: where the next fetch starts
  TimeValue64 fetchEnd = 0;    // the media's duration
  int32_t fetchSizeLimit = 0;  // bytes
  bool moreData = false;
  bool variableBitRate = false;
  TimeScale mediaScale = 0;
  uint32_t frameRate = 0;  // of the decoded sound

  // The decoded frames before media time `time`.
  uint64_t framesBefore(TimeValue64 time) const {
    if (time <= 0 || mediaScale <= 0) return 0;
    return qt::mulDiv(uint64_t(time), frameRate, uint64_t(mediaScale), qt::Rounding::down);
  }
};

class SoundStream {
 public:
  // Its steps record their results in `status`, the status code it shares
  // with its reader.
  explicit SoundStream(OSErr& status);
  // Ends the conversion, queues the converter's last frames on the channel
  // and releases what the start made, also after a start that failed.
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // A converter from the format of `track` (none when null) to PCM at its own
  // sample size, fed from its media. It converts the first block then, for
  // the first request: sound of which no block comes fails to start. 0, or -1.
  int32_t start(Track track);
  // Writes the next block of PCM, at most QTPLUGIN_SOUND_BLOCK_BYTES (twice that for
  // 8-bit sound, widened to 16 bits), into `destination`. 0 with the block's
  // size and the fetch position (sound media units); 1 at the end of the sound;
  // -1 when nothing was delivered. The out-parameters are written only for 0.
  int32_t nextBlock(uint8_t* destination, int32_t* blockSize, int64_t* position);
  // Where the last block delivered lies on the movie's timeline.
  const SoundBlockTiming& lastBlock() const { return soundBlock; }
  // The converter's data routine: hands it the media samples from the fetch time on.
  static bool fillSoundData(SoundComponentDataPtr* dataOut, void* fetchState);

 private:
  // The three steps of the start: a converter from the track's format, with
  // the fetch state that feeds it; its output buffers and their play headers,
  // and the memory the fetches fill; the sound channel and its commands.
  int32_t openConverter(Media media);
  int32_t makeBuffers();
  void openChannel();
  int32_t convertFirstSoundBlock();
  int32_t convertSoundBlock();
  int32_t nextEditedSoundBlock(uint8_t* destination, int32_t* blockSize);
  void seekSound(uint64_t wanted);
  void deliverSound(uint8_t* destination, const uint8_t* source, size_t bytes, int32_t* blockSize);
  void markSoundBlock(uint64_t frames);
  size_t soundFrameBytes() const;

  OSErr& lastError;
  SoundComponentData converterInput{};
  SoundComponentData converterOutput{};
  TrackSoundFormat trackSound;
  qt::UniquePtr decompressionParams;
  SoundConverter soundConverter = nullptr;
  SoundFetchState fetch;
  Ptr outputBuffers[2] = {nullptr, nullptr};
  ScheduledSoundHeader playHeaders[2] = {};
  int32_t outputBufferSize = 0;
  uint32_t framesWritten = 0;
  Ptr currentBuffer = nullptr;
  SndCommand* currentCommand = nullptr;
  ScheduledSoundHeader* currentHeader = nullptr;
  SndChannelPtr soundChannel = nullptr;
  SndCallBackUPP channelRoutine = nullptr;
  SoundConverterFillBufferDataUPP fillRoutine = nullptr;
  SndCommand playCommands[2] = {};
  uint32_t bytesWritten = 0;
  uint32_t outputFlags = 0;
  int32_t bufferToggle = 0;
  bool conversionBegun = false;
  // The sound the track's edits present: which stretch plays, how far into it,
  // and the decoded frames of the last converter call not yet handed out.
  SoundEdits soundEdits;
  size_t stretchIndex = 0;
  uint64_t stretchDone = 0;
  uint64_t decodedFrames = 0;  // frames the converter has produced
  uint64_t heldFrames = 0;     // of the last converter call, from `heldOffset` on
  uint64_t heldOffset = 0;
  uint64_t presentedFrames = 0;  // frames delivered on the movie's timeline, silence included
  SoundBlockTiming soundBlock;
  // Whether the conversion may begin again at any sample of the media, whose
  // times count decoded frames; and how many frames the converter gives
  // before its blocks fall where a conversion from the start puts them.
  bool soundSeeks = false;
  uint64_t leadFrames = 0;
  // The first converter call's output, made at start, not yet handed out.
  bool firstBlockHeld = false;
};
