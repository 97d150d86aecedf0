// SPDX-License-Identifier: LGPL-2.1-or-later
// The video stream of a reader: the movie drawn into a '2vuy' picture buffer,
// one video sample at a time, and each picture handed to the host as planar 4:2:0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "quicktime/image/graphics_port.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/movies/movies.h"
#include "reader/attribute_records.h"

class VideoStream {
 public:
  // A stream of `movie`, which outlives it; its steps record their results in
  // `status`, the status code it shares with its reader.
  VideoStream(Movie movie, OSErr& status);
  // Gives the movie back its port and time, makes the port that was current
  // at the start current again and frees the buffer: whatever the start made,
  // also after a start that failed.
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  // Points the movie, drawing track `trackNumber` alone, at a '2vuy' picture
  // buffer of the movie's box, which must be the size `info` gave the host
  // (at most 16384 a side); 0, or -1 on any failure.
  int32_t start(int32_t trackNumber, const MovieInfo& info);
  // Steps to the next video sample (the first one at or after time 0 for step
  // 0), draws it and writes it as planar 4:2:0 into `destination`, which
  // holds (w × 3h) / 2 bytes: 0 with the frame's size and its presentation
  // time and duration in microseconds; 1 once `k` reaches the frame count;
  // -1, writing nothing, when no sample follows or its duration is 0.
  int32_t nextFrame(int32_t k, uint8_t* destination, int32_t& frameSize, int64_t& start, int64_t& duration);

 private:
  struct WorldDispose {
    void operator()(GrafPortRecord* world) const { DisposeGWorld(world); }
  };
  struct MemoryFree {
    void operator()(uint8_t* memory) const { std::free(memory); }
  };

  Movie movie;
  OSErr& lastError;
  Track videoTrack = nullptr;
  TimeValue videoTime = 0;
  TimeValue savedMovieTime = 0;
  int32_t videoFrameCount = 0;
  Rect movieBox{};
  // Declared before the world, so that the world goes first.
  std::unique_ptr<uint8_t, MemoryFree> pictureMemory;
  std::unique_ptr<GrafPortRecord, WorldDispose> pictureWorld;
  PixMapHandle picturePixMap = nullptr;
  CGrafPtr videoSavedPort = nullptr;
  GDHandle videoSavedDevice = nullptr;
  bool videoPortSaved = false;  // videoSavedPort and videoSavedDevice hold what was current
};
