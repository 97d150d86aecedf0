// SPDX-License-Identifier: LGPL-2.1-or-later
// The video track: its set-up, the picture buffer, and the dispatch between
// the two compression paths.
#include <cstdlib>

#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/pixel_formats.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/video_track_writer.h"
#include "writer/y420_to_2vuy.h"

namespace {

// A side up to this fits the signed 16-bit fields of `bounds`, which end at 32767.
constexpr int32_t kMaxPictureSide = 16384;
constexpr OSType kPlanar420 = fourcc("y420");

}  // namespace

// A host that finishes without stopping the track keeps what it added: the
// samples stay in the movie; the buffers and the port go.
VideoTrackWriter::~VideoTrackWriter() {
  // The port goes back first, because the world released next may still be the current one. Both
  // calls skip whatever is already restored or released.
  restorePort();
  releaseVideoBuffers();
}

int32_t VideoTrackWriter::start(Movie movie, const VideoParameters& parameters, bool direct) {
  lastError = noErr;
  width = parameters.width;
  height = parameters.height;
  frameDuration = parameters.frameDuration;
  timeScale = parameters.timeScale;
  inputFormat = parameters.inputFormat;
  codecType = parameters.codecType;
  // The fields run top, left, bottom, right. The casts come before the range check, which reads
  // the 32-bit members instead: a width of 70000 wraps to 4464 here, yet still fails the check
  // before `bounds` is used.
  bounds = {0, 0, int16_t(height), int16_t(width)};
  if (!setUpVideoTrack(movie) || (direct ? beginDirectVideo() : beginSequenceVideo()) != 0) {
    discardVideoTrack();
    return -1;
  }
  path = direct ? Path::direct : Path::sequence;
  return 0;
}

int32_t VideoTrackWriter::addFrame(const uint8_t* frame, int32_t* bytesOut) {
  // Every path but direct takes the sequence branch, none included, so a frame belongs here only
  // while `writing()` is true.
  return path == Path::direct ? addDirectFrame(frame, bytesOut) : addSequenceFrame(frame, bytesOut);
}

int32_t VideoTrackWriter::stop() {
  const Path stopped = path;
  // Cleared before the path ends, so `writing()` is false afterwards even when ending fails.
  path = Path::none;
  return stopped == Path::direct ? endDirectVideo() : endSequenceVideo();
}

bool VideoTrackWriter::checkVideoParameters() {
  // Sizes beyond what a world holds, timing that cannot be written, frames that cannot be read.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide || timeScale <= 0 ||
      frameDuration <= 0) {
    lastError = paramErr;
    qt::printDiagnostic("NewMovieTrack error");
    return false;
  }
  if (inputFormat != kPlanar420) {
    lastError = paramErr;
    qt::printDiagnostic("not support the format of the input data.");
    return false;
  }
  return true;
}

bool VideoTrackWriter::setUpVideoTrack(Movie movie) {
  if (!checkVideoParameters()) return false;
  // The track takes its size in 16.16 fixed point: 640 becomes 0x02800000. The call returns the
  // track, not a result code, so the error is fetched separately, before another call can replace
  // it.
  videoTrack = NewMovieTrack(movie, FixRatio(bounds.right, 1), FixRatio(bounds.bottom, 1), 0);
  lastError = GetMoviesError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewMovieTrack error");
    return false;
  }
  videoMedia = NewTrackMedia(videoTrack, fourcc("vide"), timeScale, nullptr, 0);
  lastError = GetMoviesError();
  if (lastError != noErr) {
    qt::printDiagnostic("NewTrackMedia error");
    return false;
  }
  lastError = BeginMediaEdits(videoMedia);
  if (lastError != noErr) {
    qt::printDiagnostic("BeginMediaEdits error");
    return false;
  }
  return true;
}

bool VideoTrackWriter::makeFrameWorld() {
  if (!frameBuffer) frameBuffer = static_cast<uint8_t*>(std::malloc(size_t(width) * 2 * size_t(height)));
  // The world draws on `frameBuffer` instead of owning pixels, so what `convertFrame` writes is
  // what the world shows. The row length here must match the destination stride there: 1280 bytes
  // for 640 pixels.
  lastError = frameBuffer ? QTNewGWorldFromPtr(&frameWorld, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                               frameBuffer, long(width) * 2)
                          : memFullErr;
  if (lastError != noErr) {
    qt::printDiagnostic("NewGWorld error");
    std::free(frameBuffer);
    // Null again, so that the later `releaseVideoBuffers` does not free it twice.
    frameBuffer = nullptr;
    frameWorld = nullptr;
    return false;
  }
  framePixMap = GetGWorldPixMap(frameWorld);
  LockPixels(framePixMap);
  return true;
}

void VideoTrackWriter::takePort() {
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(frameWorld, nullptr);
  portTaken = true;
}

void VideoTrackWriter::restorePort() {
  if (!portTaken) return;
  SetGWorld(savedPort, savedDevice);
  portTaken = false;
}

void VideoTrackWriter::convertFrame(const uint8_t* frame) {
  const ptrdiff_t w = width, h = height;
  // The three planes lie back to back, chroma at half width. For 640 × 480, Cb starts at 307200
  // and Cr at 384000, a quarter of the luma size further on.
  y420To2vuy(width, height, frame, w, frame + w * h, w / 2, frame + (5 * w * h) / 4, w / 2, frameBuffer, w * 2);
}

void VideoTrackWriter::releaseVideoBuffers() {
  if (imageDescription) DisposeHandle(reinterpret_cast<Handle>(imageDescription));
  imageDescription = nullptr;
  if (compressedData) DisposeHandle(compressedData);
  compressedData = nullptr;
  compressedPtr = nullptr;
  if (compressor) CloseComponent(compressor);
  compressor = nullptr;
  // The world goes before the buffer its pixels lie in. Each member is nulled once released, so a
  // second call does nothing.
  if (frameWorld) DisposeGWorld(frameWorld);
  frameWorld = nullptr;
  framePixMap = nullptr;
  std::free(frameBuffer);
  frameBuffer = nullptr;
}

void VideoTrackWriter::discardVideoTrack() {
  releaseVideoBuffers();
  if (videoTrack) DisposeMovieTrack(videoTrack);
  videoTrack = nullptr;
  // The media belongs to the track and went with it, so only the pointer is cleared.
  videoMedia = nullptr;
}
