// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/video_stream.h"

#include <cstdlib>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "reader/frame_conversion.h"
#include "reader/track_frame_count.h"

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

VideoStream::VideoStream(Movie movie, OSErr& status) : movie(movie), lastError(status) {}

VideoStream::~VideoStream() {
  SetMovieDrawnTrack(movie, nullptr);
  if (videoPortSaved) SetMovieGWorld(movie, videoSavedPort, videoSavedDevice);
  SetMovieTimeValue(movie, savedMovieTime);
  if (videoPortSaved) SetGWorld(videoSavedPort, videoSavedDevice);
}

int32_t VideoStream::start(int32_t trackNumber, const MovieInfo& info) {
  // The track the attributes named, alone: another video track of the movie
  // has samples and times of its own, which are not this one's.
  videoTrack = GetMovieIndTrack(movie, trackNumber);
  if (!videoTrack || SetMovieDrawnTrack(movie, videoTrack) != noErr) return -1;
  SetMovieRate(movie, 0);
  savedMovieTime = GetMovieTime(movie, nullptr);
  videoFrameCount = trackFrameCount(videoTrack);
  if (GetMovieTimeScale(movie) == 0) return -1;
  GetMovieBox(movie, &movieBox);

  // The buffer is made for the size the host was given; a box of another
  // size, or of no or an absurd size, has no picture to give it.
  const int32_t w = info.width, h = info.height;
  if (w <= 0 || h <= 0 || w > kMaxWorldSide || h > kMaxWorldSide ||
      movieBox.right - movieBox.left != w || movieBox.bottom - movieBox.top != h)
    return -1;
  pictureMemory.reset(static_cast<uint8_t*>(std::malloc(size_t(w) * 2 * size_t(h))));
  if (!pictureMemory) {
    lastError = memFullErr;
    return -1;
  }
  GWorldPtr world = nullptr;
  lastError = QTNewGWorldFromPtr(&world, k2vuyPixelFormat, &movieBox, nullptr, nullptr, 0,
                                 pictureMemory.get(), long(w) * 2);
  pictureWorld.reset(world);
  if (lastError != noErr) return -1;
  // The buffer's pixels are read below only through GetPixBaseAddr.
  qt::holdPicturesByReference(pictureWorld.get());
  picturePixMap = GetGWorldPixMap(pictureWorld.get());
  if (!LockPixels(picturePixMap)) return -1;
  GetGWorld(&videoSavedPort, &videoSavedDevice);
  videoPortSaved = true;
  SetGWorld(pictureWorld.get(), nullptr);
  // The buffer starts erased, so that nothing the host sees is left from before.
  EraseRect(&movieBox);
  SetMovieGWorld(movie, pictureWorld.get(), GetGWorldDevice(pictureWorld.get()));
  videoTime = 0;
  return 0;
}

int32_t VideoStream::nextFrame(int32_t k, uint8_t* destination, int32_t& frameSize, int64_t& start,
                               int64_t& duration) {
  if (k >= videoFrameCount) return 1;
  if (!pictureWorld || !destination) return -1;
  const short flags = k == 0 ? short(nextTimeMediaSample | nextTimeEdgeOK) : short(nextTimeMediaSample);
  TimeValue d = 0;
  GetTrackNextInterestingTime(videoTrack, flags, videoTime, kFixedOne, &videoTime, &d);
  if (videoTime < 0 || d == 0) return -1;
  // The search finds the sample at a movie time rounded up to the movie's
  // scale; its times are the media's own through the edit, to the
  // microsecond, so that frames keep their spacing and abut.
  uint64_t first = 0, last = 0;
  if (GetTrackPresentationTimes(videoTrack, videoTime, kMicrosecondsPerSecond, &first, &last) != noErr ||
      last > uint64_t(std::numeric_limits<int64_t>::max()))
    return -1;

  SetMovieTimeValue(movie, videoTime);
  MoviesTask(movie, 0);

  PixMapHandle pixels = picturePixMap;
  const Rect& bounds = (*pixels)->bounds;
  const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  // A decoder's picture still held by the buffer goes to the host in one step.
  if (!qt::convertHeldTo420(pixels, destination))
    convert2vuyTo420(reinterpret_cast<const uint8_t*>(GetPixBaseAddr(pixels)), GetPixRowBytes(pixels), w, h,
                     destination);
  frameSize = int32_t(frameSize420(w, h));
  start = int64_t(first);
  duration = int64_t(last - first);
  return 0;
}
