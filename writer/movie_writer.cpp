// SPDX-License-Identifier: LGPL-2.1-or-later
// The tracks of the movie: what the start, frame and stop exports do, handed
// to the video and the sound track writers.
#include "writer/movie_writer.h"

#include "quicktime/core/console.h"

namespace {

constexpr int32_t kDirectPath = 1;

}  // namespace

MovieWriter::MovieWriter() = default;
// A host that unloads the library without releasing still gets its movie
// finished, as a release would finish it: nothing written is lost.
MovieWriter::~MovieWriter() { finishMovie(); }

int32_t MovieWriter::startVideo(int32_t videoPath) {
  if (!videoEnabled) return 0;
  // A track needs the movie of a successful createMovie; one video track per movie, started once.
  if (!movie || video) return -1;
  video.emplace(lastError, sampleBytesAdded);
  if (video->start(movie, videoRequest, videoPath == kDirectPath) != 0) {
    video.reset();
    return -1;
  }
  return 0;
}

int32_t MovieWriter::addVideoFrame(const uint8_t* frame, int32_t* bytesOut, int32_t videoPath) {
  int32_t result = -1;
  // A frame needs a started track on its own path, a frame and somewhere to report its size.
  if (video && video->writing(videoPath == kDirectPath) && frame && bytesOut) result = video->addFrame(frame, bytesOut);
  if (result != 0) qt::printDiagnostic("video encoder error! \n");
  return result;
}

int32_t MovieWriter::stopVideo(int32_t videoPath) {
  // A track that started is stopped, even when a setter has switched video off since.
  if (!video || !video->writing()) return videoEnabled ? -1 : 0;
  if (!video->writing(videoPath == kDirectPath)) return -1;
  return video->stop();
}

int32_t MovieWriter::startAudio(int32_t* blockBytesOut, int32_t blockBytes) {
  if (!audioEnabled) return 0;
  // A track needs the movie of a successful createMovie; one sound track, started once.
  if (!movie || sound) return -1;
  sound.emplace(lastError, sampleBytesAdded);
  // The host learns the block length only from a start that succeeded.
  int32_t accepted = 0;
  if (sound->start(movie, soundRequest, audioBlockFrames, &accepted, blockBytes) != 0) {
    audioBlockFrames = 0;
    sound.reset();
    return -1;
  }
  if (blockBytesOut) *blockBytesOut = accepted;
  return 0;
}

int32_t MovieWriter::addAudio(const uint8_t* samples, int32_t* bytesOut) {
  // Before a start and after a stop, blocks find no converter: they do nothing.
  if (audioBlockFrames == 0 || !sound) return 0;
  // A block needs samples and somewhere to report its size, as a frame does.
  const int32_t result = samples && bytesOut ? sound->addBlock(samples, bytesOut) : -1;
  if (result != 0) qt::printDiagnostic("audio encoder error! \n");
  return result;
}

int32_t MovieWriter::stopAudio() {
  // As for video: a track that started is stopped whatever the setters said since.
  if (!sound || !sound->converting()) return audioEnabled ? -1 : 0;
  audioBlockFrames = 0;
  return sound->stop();
}

int32_t MovieWriter::startTracks(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath) {
  if (startVideo(videoPath) != 0) return -1;
  return startAudio(blockBytesOut, blockBytes);
}

int32_t MovieWriter::stopTracks(int32_t videoPath) {
  if (stopVideo(videoPath) != 0) return -1;
  return stopAudio();
}
