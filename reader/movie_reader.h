// SPDX-License-Identifier: LGPL-2.1-or-later
// The reading object behind each of the two reader families.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qtplugin.h"
#include "quicktime/core/time_conversion.h"
#include "quicktime/image/graphics_port.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_converter.h"
#include "quicktime/sound/sound_manager.h"
#include "reader/attribute_records.h"
#include "reader/sound_format.h"
#include "reader/sound_edits.h"
#include "reader/stream_source.h"
#include "reader/video_stream.h"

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

class MovieReader {
 public:
  MovieReader();
  ~MovieReader();
  MovieReader(const MovieReader&) = delete;
  MovieReader& operator=(const MovieReader&) = delete;

  // Starts the media layer, opens the movie file at `path` (read and write,
  // else read only), makes the movie and records its tracks and media.
  // 0, or -1 after printing the failing step's message.
  int32_t openMovie(const char* path);
  // Undoes whatever openMovie did, also after a failed open. Always 0.
  int32_t closeMovie();

  // Facts about the installed QuickTime. Always 0.
  int32_t readCapabilities(QuickTimeCapabilities& out) const;
  // Facts about the open movie; -1, writing nothing, when no movie is open or
  // a step before recorded a failure.
  int32_t readMovieInfo(MovieInfo& out) const;
  // Track `number` (from 1) of the open movie; -1, writing nothing, when there
  // is no such track or a step before recorded a failure. Records the results
  // of its requests in the status, and sets the frame duration for a video track.
  int32_t readTrackInfo(TrackInfo& out, int32_t number);

  // The video stream of the track the attributes named: startVideo makes it,
  // ending the one made before, and gives the result of its start;
  // nextVideoFrame steps it, and gives 1 when there is none; stopVideo ends
  // it, also after a failed start. Always 0.
  int32_t startVideo(const MovieInfo& info);
  int32_t nextVideoFrame(int32_t k, uint8_t* destination, int32_t& frameSize, int64_t& start, int64_t& duration);
  int32_t stopVideo();

  bool isOpen() const { return movie != nullptr; }
  OSErr status() const { return lastError; }
  void clearStatus() { lastError = noErr; }
  Movie openedMovie() const { return movie; }
  const std::vector<Track>& movieTracks() const { return tracks; }
  const std::vector<Media>& movieMedia() const { return medias; }
  // The duration of one video frame in video media time units, as the last
  // video track inspected gave it.
  int32_t videoFrameDuration() const { return frameDuration; }
  // What the attribute query found, kept for the stream start; not cleared by closeMovie.
  AttributeRecords& attributes() { return records; }
  // Whether the attribute query ran on the open movie, as the stream start needs.
  bool attributesRead() const { return queried; }
  void markAttributesRead() { queried = true; }

  // The sound stream of track `trackNumber` (from 1): a converter from its
  // format to PCM at its own sample size, fed from its media. It converts the
  // first block then, for the first request: sound of which no block comes
  // fails to start. 0, or -1 with what was made left for stopAudio.
  int32_t startAudio(int32_t trackNumber);
  // Writes the next block of PCM, at most QTPLUGIN_SOUND_BLOCK_BYTES (twice that for
  // 8-bit sound, widened to 16 bits), into `destination`. 0 with the block's
  // size and the fetch position (sound media units); 1 at the end of the sound;
  // -1 when nothing was delivered. The out-parameters are written only for 0.
  int32_t nextAudioBlock(uint8_t* destination, int32_t* blockSize, int64_t* position);
  // Ends the conversion and releases what startAudio made. Always 0.
  int32_t stopAudio();
  // The converter's data routine: hands it the media samples from the fetch time on.
  static bool fillSoundData(SoundComponentDataPtr* dataOut, void* fetchState);
  const SoundBlockTiming& lastSoundBlock() const { return soundBlock; }

 private:
  // What openMovie has done so far, for closeMovie to undo exactly that.
  struct Progress {
    bool attempted = false;
    bool qtmlStarted = false;
    bool moviesEntered = false;
    bool fileOpened = false;
  };

  void readMediaName(TrackInfo& out, Media media);
  void readVideoTrack(TrackInfo& out, Track track, Media media);
  void readCompressorName(TrackInfo& out, Media media);
  void readSoundTrack(TrackInfo& out, Media media);
  void readMediaTiming(TrackInfo& out, Media media);
  int32_t convertSoundBlock();
  int32_t convertFirstSoundBlock();
  int32_t nextEditedSoundBlock(uint8_t* destination, int32_t* blockSize);
  void seekSound(uint64_t wanted);
  void deliverSound(uint8_t* destination, const uint8_t* source, size_t bytes, int32_t* blockSize);
  void markSoundBlock(uint64_t frames);
  size_t soundFrameBytes() const;

  OSErr lastError = 0;
  FSSpec fileSpec;
  CGrafPtr savedPort = nullptr;
  int16_t movieFileRef = 0;
  unsigned char path[QTPLUGIN_PATH_MAX + 1] = {0};
  int16_t movieResId = 0;
  Movie movie = nullptr;
  std::vector<Track> tracks;
  std::vector<Media> medias;
  int32_t frameDuration = 0;
  Progress progress;

  AttributeRecords records;
  bool queried = false;
  std::optional<VideoStream> video;

  // Sound stream.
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
