// SPDX-License-Identifier: LGPL-2.1-or-later
// The video track: its set-up, the picture buffer, and the exports' dispatch
// between the two compression paths.
#include <cstdlib>

#include "quicktime/core/console.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/pixel_formats.h"
#include "quicktime/memory/memory_manager.h"
#include "writer/movie_writer.h"
#include "writer/y420_to_2vuy.h"

namespace {

constexpr int32_t kDirectPath = 1;
constexpr int32_t kMaxPictureSide = 16384;
constexpr OSType kPlanar420 = fourcc("y420");

}  // namespace

bool MovieWriter::checkVideoParameters() {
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

bool MovieWriter::setUpVideoTrack() {
  width = videoRequest.width;
  height = videoRequest.height;
  frameDuration = videoRequest.frameDuration;
  timeScale = videoRequest.timeScale;
  inputFormat = videoRequest.inputFormat;
  codecType = videoRequest.codecType;
  bounds = {0, 0, int16_t(height), int16_t(width)};
  if (!checkVideoParameters()) return false;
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

bool MovieWriter::makeFrameWorld() {
  if (!frameBuffer) frameBuffer = static_cast<uint8_t*>(std::malloc(size_t(width) * 2 * size_t(height)));
  lastError = frameBuffer ? QTNewGWorldFromPtr(&frameWorld, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0,
                                               frameBuffer, long(width) * 2)
                          : memFullErr;
  if (lastError != noErr) {
    qt::printDiagnostic("NewGWorld error");
    std::free(frameBuffer);
    frameBuffer = nullptr;
    frameWorld = nullptr;
    return false;
  }
  framePixMap = GetGWorldPixMap(frameWorld);
  LockPixels(framePixMap);
  return true;
}

void MovieWriter::convertFrame(const uint8_t* frame) {
  const ptrdiff_t w = width, h = height;
  y420To2vuy(width, height, frame, w, frame + w * h, w / 2, frame + (5 * w * h) / 4, w / 2, frameBuffer, w * 2);
}

void MovieWriter::releaseVideoBuffers() {
  if (imageDescription) DisposeHandle(reinterpret_cast<Handle>(imageDescription));
  imageDescription = nullptr;
  if (compressedData) DisposeHandle(compressedData);
  compressedData = nullptr;
  compressedPtr = nullptr;
  if (compressor) CloseComponent(compressor);
  compressor = nullptr;
  if (frameWorld) DisposeGWorld(frameWorld);
  frameWorld = nullptr;
  framePixMap = nullptr;
  std::free(frameBuffer);
  frameBuffer = nullptr;
}

// A start that failed leaves no empty track behind, so that the file the host
// finishes is a valid movie of the tracks that did start.
void MovieWriter::discardVideoTrack() {
  releaseVideoBuffers();
  if (videoTrack) DisposeMovieTrack(videoTrack);
  videoTrack = nullptr;
  videoMedia = nullptr;
  videoPath = VideoPath::none;
}

int32_t MovieWriter::startVideo(int32_t path) {
  if (!videoEnabled) return 0;
  // A track needs the movie of a successful createMovie; one video track per movie, started once.
  if (!movie || videoPath != VideoPath::none || videoTrack) return -1;
  const int32_t result = path == kDirectPath ? beginDirectVideo() : beginSequenceVideo();
  if (result != 0) {
    discardVideoTrack();
    return -1;
  }
  videoPath = path == kDirectPath ? VideoPath::direct : VideoPath::sequence;
  return 0;
}

int32_t MovieWriter::addVideoFrame(const uint8_t* frame, int32_t* bytesOut, int32_t path) {
  const VideoPath asked = path == kDirectPath ? VideoPath::direct : VideoPath::sequence;
  int32_t result = -1;
  // A frame needs a started track on its own path, a frame and somewhere to report its size.
  if (videoPath == asked && frame && bytesOut)
    result = asked == VideoPath::direct ? addDirectFrame(frame, bytesOut) : addSequenceFrame(frame, bytesOut);
  if (result != 0) qt::printDiagnostic("video encoder error! \n");
  return result;
}

int32_t MovieWriter::stopVideo(int32_t path) {
  // A stream that started is stopped, even when a setter has switched video off since.
  if (videoPath == VideoPath::none) return videoEnabled ? -1 : 0;
  const VideoPath asked = path == kDirectPath ? VideoPath::direct : VideoPath::sequence;
  if (videoPath != asked) return -1;
  videoPath = VideoPath::none;
  return asked == VideoPath::direct ? endDirectVideo() : endSequenceVideo();
}

int32_t MovieWriter::startTracks(int32_t* blockBytesOut, int32_t blockBytes, int32_t path) {
  if (startVideo(path) != 0) return -1;
  return startAudio(blockBytesOut, blockBytes);
}

int32_t MovieWriter::stopTracks(int32_t path) {
  if (stopVideo(path) != 0) return -1;
  return stopAudio();
}
