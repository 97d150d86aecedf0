// SPDX-License-Identifier: LGPL-2.1-or-later
// The video track of the movie being written, from its start to its stop:
// the track and its media, the '2vuy' picture buffer that the compressors
// read, and the state of the compression path it started on. Its stop
// releases what its start made; a track that never stops has it released by
// the destructor, and keeps the samples it added.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_port.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/image/image_description.h"
#include "quicktime/image/standard_compression.h"
#include "quicktime/movies/movies.h"
#include "writer/track_parameters.h"
#include "writer/track_writer.h"

class VideoTrackWriter : public TrackWriter {
 public:
  // `lastError` and `sampleBytesAdded` are the movie writer's: each tested
  // call sets the one, each frame added grows the other.
  using TrackWriter::TrackWriter;
  ~VideoTrackWriter();

  // Makes the track in `movie` with `parameters` and starts the direct path
  // (each frame on its own) or the sequence path: 0, or -1 after the failed
  // step's message, leaving no track in the movie.
  [[nodiscard]] int32_t start(Movie movie, const VideoParameters& parameters, bool direct);
  // Whether frames go in now, on any path or on the one asked for.
  bool writing() const { return path != Path::none; }
  bool writing(bool direct) const { return path == (direct ? Path::direct : Path::sequence); }
  // One 'y420' frame compressed and added; its compressed size in `bytesOut`.
  int32_t addFrame(const uint8_t* frame, int32_t* bytesOut);
  // Ends the path and puts the media into the track; frames go in no more.
  int32_t stop();

 private:
  enum class Path { none, direct, sequence };

  int32_t beginDirectVideo();
  int32_t addDirectFrame(const uint8_t* frame, int32_t* bytesOut);
  int32_t endDirectVideo();
  int32_t beginSequenceVideo();
  int32_t addSequenceFrame(const uint8_t* frame, int32_t* bytesOut);
  int32_t endSequenceVideo();

  // The first steps of both paths: the track, its media and their edits.
  [[nodiscard]] bool setUpVideoTrack(Movie movie);
  [[nodiscard]] bool checkVideoParameters();
  [[nodiscard]] bool makeFrameWorld();
  // The picture buffer becomes the current port until the track stops.
  void takePort();
  void restorePort();
  void convertFrame(const uint8_t* frame);
  void releaseVideoBuffers();
  // A start that failed leaves no empty track behind, so that the file the
  // host finishes is a valid movie of the tracks that did start.
  void discardVideoTrack();

  // The parameters the track started with.
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameDuration = 0;
  OSType inputFormat = 0;
  OSType codecType = 0;
  Rect bounds;
  int32_t timeScale = 0;

  // What both paths use.
  Track videoTrack = nullptr;
  Media videoMedia = nullptr;
  GWorldPtr frameWorld = nullptr;
  uint8_t* frameBuffer = nullptr;  // from the C heap
  PixMapHandle framePixMap = nullptr;
  ImageDescriptionHandle imageDescription = nullptr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  bool portTaken = false;  // savedPort and savedDevice hold what was current before

  // The direct path's buffer.
  Handle compressedData = nullptr;
  Ptr compressedPtr = nullptr;

  // The sequence path's component.
  ComponentInstance compressor = nullptr;
  SCTemporalSettings temporalSettings{};
  SCSpatialSettings spatialSettings{};

  Path path = Path::none;  // the path frames go in on; none before the start and after the stop
};
