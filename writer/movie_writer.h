// SPDX-License-Identifier: LGPL-2.1-or-later
// The writing object behind the encoder family: one movie file at a time,
// with a video track and a sound track, each written by its own track writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quicktime/core/length_prefixed_string.h"
#include "quicktime/core/mac_types.h"
#include "quicktime/movies/media_layer_start.h"
#include "quicktime/movies/movies.h"
#include "writer/sound_track_writer.h"
#include "writer/track_parameters.h"
#include "writer/video_track_writer.h"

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
  // Ends the tracks that were not stopped (their samples stay), writes the
  // movie resource, closes the file and ends the media layer start; -1 when
  // the resource or the file could not be written (the other steps still
  // run). Without a movie, 0 and nothing done.
  int32_t finishMovie();
  // Bytes of sample data added since the last successful createMovie,
  // saturating at 2^31 - 1.
  int32_t bytesAdded() const;

  // ---- Parameters: plain assignments, each as its export documents. A track
  // takes them when it starts.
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
  // the direct path, any other value the sequence path. Each track starts
  // once a movie; a track that started is stopped whatever the setters have
  // said since.
  int32_t startTracks(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath);
  int32_t startVideo(int32_t videoPath);
  int32_t addVideoFrame(const uint8_t* frame, int32_t* bytesOut, int32_t videoPath);
  int32_t stopVideo(int32_t videoPath);
  int32_t stopTracks(int32_t videoPath);
  int32_t startAudio(int32_t* blockBytesOut, int32_t blockBytes);
  int32_t addAudio(const uint8_t* samples, int32_t* bytesOut);
  int32_t stopAudio();

 private:
  // What createMovie has done, for finishMovie to undo exactly that.
  struct Progress {
    bool attempted = false;
    qt::MediaLayerStart mediaLayer;
    bool fileCreated = false;
  };

  // Names the movie after the last component of `hostPath` (`length` bytes,
  // checked) and creates the file and the movie: 0, or -1 after the message,
  // with the media layer's start ended again.
  [[nodiscard]] int32_t createMovieFile(const char* hostPath, size_t length);

  // The file and the movie.
  int64_t sampleBytesAdded = 0;  // kept wide; reported saturated
  OSErr lastError = 0;           // also set by the track writers' calls
  int16_t movieFileRef = 0;
  int16_t movieResId = -1;
  LengthPrefixedString movieName;
  unsigned char path[256] = {0};
  Movie movie = nullptr;
  FSSpec fileSpec;
  Progress progress;

  // The encoder family's parameters, switches and block length, kept with its object.
  VideoParameters videoRequest;
  SoundRequest soundRequest;
  bool videoEnabled = false;
  bool audioEnabled = false;
  int32_t audioBlockFrames = 0;

  // The tracks of this movie, from their start to finishMovie: a track that
  // has stopped stays, so that it starts no second time.
  std::optional<VideoTrackWriter> video;
  std::optional<SoundTrackWriter> sound;
};
