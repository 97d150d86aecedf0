// SPDX-License-Identifier: LGPL-2.1-or-later
// The reading object behind each of the two reader families.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qtplugin.h"
#include "quicktime/image/graphics_port.h"
#include "quicktime/movies/media_layer_start.h"
#include "quicktime/movies/movies.h"
#include "reader/attribute_records.h"
#include "reader/audio_stream.h"
#include "reader/stream_source.h"
#include "reader/video_stream.h"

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
  // it, also after a failed start, and gives 0.
  int32_t startVideo(const MovieInfo& info);
  int32_t nextVideoFrame(int32_t k, uint8_t* destination, int32_t& frameSize, int64_t& start, int64_t& duration);
  int32_t stopVideo();

  // The sound stream of track `trackNumber` (from 1): startAudio makes it,
  // ending the one made before, and gives the result of its start;
  // nextAudioBlock gives its next block, and -1 when there is none;
  // stopAudio ends it, also after a failed start, and gives 0.
  int32_t startAudio(int32_t trackNumber);
  int32_t nextAudioBlock(uint8_t* destination, int32_t* blockSize, int64_t* position);
  int32_t stopAudio();
  // Where the last sound block delivered lies on the movie's timeline.
  const SoundBlockTiming& lastSoundBlock() const;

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

 private:
  // What openMovie has done so far, for closeMovie to undo exactly that.
  struct Progress {
    bool attempted = false;
    qt::MediaLayerStart mediaLayer;
    bool fileOpened = false;
  };

  // Copies the host's path into `path` as a length-prefixed string and makes
  // the file specification of it; false for a missing or too long path.
  bool nameMovieFile(const char* hostPath);
  // Records the movie's tracks and their media: 0, or -1 after the message
  // when memory runs out.
  int32_t recordTracks();
  void readMediaName(TrackInfo& out, Media media);
  void readVideoTrack(TrackInfo& out, Track track, Media media);
  void readCompressorName(TrackInfo& out, Media media);
  void readSoundTrack(TrackInfo& out, Media media);
  void readMediaTiming(TrackInfo& out, Media media);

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
  // The two streams, made by their starts; each shares the status code.
  std::optional<VideoStream> video;
  std::optional<SoundStream> sound;
};
