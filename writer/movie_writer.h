// SPDX-License-Identifier: LGPL-2.1-or-later
// The writing object behind the encoder family: one movie file at a time,
// with a video track and a sound track.
#pragma once

#include <cstdint>

#include "quicktime/core/length_prefixed_string.h"
#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_port.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_description.h"
#include "quicktime/image/standard_compression.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_compression.h"
#include "writer/sound_block_intake.h"

class MovieWriter {
 public:
  MovieWriter();
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // ---- The file. createMovie starts the media layer and creates the movie
  // file at `path` (at most 255 bytes; an existing file is replaced); 0, or -1
  // after printing the failing step's message. A second createMovie before
  // finishMovie changes nothing and returns -1.
  int32_t createMovie(const char* path);
  // Writes the movie resource, closes the file and ends the media layer start;
  // -1 when the resource or the file could not be written (the other steps
  // still run). Without a movie, 0 and nothing done.
  int32_t finishMovie();
  // Bytes of sample data added since the last successful createMovie,
  // saturating at 2^31 - 1.
  int32_t bytesAdded() const;

  // ---- Parameters: plain assignments, each as its export documents.
  void setVideoSize(int32_t width, int32_t height);
  void setVideoTiming(int32_t frameDuration, int32_t timeScale, OSType inputFormat, OSType codecType);
  void setSoundSource(int32_t channels, int32_t rate, int32_t sampleSize);
  void setSoundDestination(int32_t channels, int32_t rate, int32_t sampleSize);
  void setSoundFormats(OSType sourceFormat, OSType destinationFormat);
  void setParameters(int32_t width, int32_t height, int32_t frameDuration, int32_t timeScale, OSType inputFormat,
                     OSType codecType, int32_t srcChannels, int32_t srcRate, int32_t srcSampleSize, OSType srcFormat,
                     int32_t dstChannels, int32_t dstRate, int32_t dstSampleSize, OSType dstFormat);
  bool videoIsEnabled() const { return videoEnabled; }
  bool audioIsEnabled() const { return audioEnabled; }

  // ---- Tracks: what the start, frame and stop exports do. `videoPath` 1 is
  // the direct path, any other value the sequence path.
  int32_t startTracks(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath);
  int32_t startVideo(int32_t videoPath);
  int32_t addVideoFrame(const uint8_t* frame, int32_t* bytesOut, int32_t videoPath);
  int32_t stopVideo(int32_t videoPath);
  int32_t stopTracks(int32_t videoPath);
  int32_t startAudio(int32_t* blockBytesOut, int32_t blockBytes);
  int32_t addAudio(const uint8_t* samples, int32_t* bytesOut);
  int32_t stopAudio();

  // ---- The two compression paths.
  int32_t beginDirectVideo();
  int32_t addDirectFrame(const uint8_t* frame, int32_t* bytesOut);
  int32_t endDirectVideo();
  int32_t beginSequenceVideo();
  int32_t addSequenceFrame(const uint8_t* frame, int32_t* bytesOut);
  int32_t endSequenceVideo();

  // ---- The sound track.
  int32_t beginAudio(int32_t& blockFramesOut, int32_t* blockBytesOut, int32_t blockBytes);
  int32_t addAudioBlock(const uint8_t* samples, uint32_t frames, int32_t* bytesOut);
  int32_t endAudio();

  OSErr status() const { return lastError; }

 private:
  enum class VideoPath { none, direct, sequence };
  // What the video setters stored. A start takes it into the members that the
  // stream reads, so that a stream keeps the parameters it started with (its
  // picture buffer is sized from them) until it stops.
  struct VideoParameters {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameDuration = 0;
    int32_t timeScale = 0;
    OSType inputFormat = 0;
    OSType codecType = 0;
  };
  // What a sound setter stored, as the host gave it; a start checks it and
  // takes it into the 16-bit and 16.16 fields of the formats.
  struct SoundParameters {
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t sampleSize = 0;
  };
  // What createMovie has done, for finishMovie to undo exactly that.
  struct Progress {
    bool attempted = false;
    bool qtmlStarted = false;
    bool moviesEntered = false;
    bool fileCreated = false;
  };

  [[nodiscard]] bool setUpVideoTrack();
  [[nodiscard]] bool checkVideoParameters();
  [[nodiscard]] bool makeFrameWorld();
  void convertFrame(const uint8_t* frame);
  void addSampleBytes(long bytes);
  // Ends the media's edits and puts the whole media into its track: 0, or -1
  // with the failed step's message.
  [[nodiscard]] int32_t insertEditedMedia(Track track, Media media);
  void discardVideoTrack();
  void releaseVideoBuffers();
  [[nodiscard]] bool takeSoundParameters();
  [[nodiscard]] bool setUpSoundTrack();
  [[nodiscard]] bool openSoundConverter();
  [[nodiscard]] bool settleBlockSize(int32_t& blockFramesOut, int32_t& acceptedBytes, int32_t blockBytes);
  [[nodiscard]] bool startSoundIntake(int32_t blockBytes);
  // Whether the destination rate needs a version 2 description (65536 Hz and more).
  bool wideRate() const;
  [[nodiscard]] bool makeSoundDescription();
  [[nodiscard]] int32_t addConvertedSound(int32_t* bytesOut);
  void failConversion();
  void releaseSound();
  void discardSoundTrack();
  void endUnstoppedTracks();

  // The Part's members, in its order.
  int64_t sampleBytesAdded = 0;  // kept wide; reported saturated
  OSErr lastError = 0;
  int16_t movieFileRef = 0;
  int16_t movieResId = -1;
  LengthPrefixedString movieName;
  unsigned char path[256] = {0};
  Movie movie = nullptr;
  FSSpec fileSpec;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameDuration = 0;
  OSType inputFormat = 0;
  OSType codecType = 0;
  Rect bounds;
  int32_t timeScale = 0;
  Track videoTrack = nullptr;
  Media videoMedia = nullptr;
  GWorldPtr frameWorld = nullptr;
  uint8_t* frameBuffer = nullptr;  // from the C heap
  PixMapHandle framePixMap = nullptr;
  Handle compressedData = nullptr;
  Ptr compressedPtr = nullptr;
  ImageDescriptionHandle imageDescription = nullptr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  Track soundTrack = nullptr;
  Media soundMedia = nullptr;
  SoundComponentData sourceFormat{};
  SoundComponentData destFormat{};
  SoundConverter soundConverter = nullptr;
  Handle compressionParams = nullptr;
  CompressionInfo destCompression{};
  uint32_t inputFrames = 0;
  uint32_t outputBytes = 0;
  Ptr outputBuffer = nullptr;
  uint32_t outputFrames = 0;
  Handle soundData = nullptr;
  Handle soundDescription = nullptr;
  ComponentInstance compressor = nullptr;
  SCTemporalSettings temporalSettings{};
  SCSpatialSettings spatialSettings{};

  // The encoder family's switches and block length, kept with its object.
  VideoParameters videoRequest;
  SoundParameters sourceRequest;
  SoundParameters destRequest;
  bool videoEnabled = false;
  bool audioEnabled = false;
  int32_t audioBlockFrames = 0;

  // The rates in hertz of the started track, which the 16.16 fields cannot hold from 65536 on.
  uint32_t sourceRateHz = 0;
  uint32_t destRateHz = 0;
  bool soundStarted = false;
  SoundBlockIntake soundIntake;

  VideoPath videoPath = VideoPath::none;
  Progress progress;
};
