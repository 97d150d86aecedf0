// SPDX-License-Identifier: LGPL-2.1-or-later
// Creating the movie file and finishing it.
#include <cstring>
#include <limits>

#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"
#include "writer/movie_writer.h"

namespace {

// Not set: the deletion flag. The file goes into the data fork, and the new movie is active.
constexpr int32_t kCreateFlags = createMovieFileDontCreateResFile | newMovieActive;
constexpr OSType kCreator = 0x54564F44;  // 'TVOD', QuickTime Player
constexpr int16_t kScriptCode = -2;

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\:";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The last component of `path`: a movie names itself, not the folders it was made in.
const char* fileNameOf(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (std::strchr(kPathSeparators, *at)) name = at + 1;
  return name;
}

}  // namespace

int32_t MovieWriter::createMovie(const char* hostPath) {
  // One movie at a time: a second create before finishMovie changes nothing.
  if (progress.attempted) return -1;
  lastError = noErr;
  movieFileRef = 0;
  // The member `path` holds 255 characters and a count byte: a longer path is
  // refused before anything starts.
  const size_t length = hostPath ? strnlen(hostPath, sizeof path) : sizeof path;
  if (length >= sizeof path || length == 0) {
    lastError = bdNamErr;
    qt::printDiagnostic("create file error. Exiting.\n");
    return -1;
  }
  progress.attempted = true;

  lastError = progress.mediaLayer.start();
  if (lastError != noErr) {
    // A Movie Toolbox that did not start ends the media layer's start at
    // once, and the next createMovie tries again; a media layer that did not
    // start leaves nothing to end, and createMovie refused until finishMovie.
    if (progress.mediaLayer.qtmlStarted()) {
      progress.mediaLayer.end();
      progress = Progress();
    }
    return -1;
  }
  return createMovieFile(hostPath, length);
}

int32_t MovieWriter::createMovieFile(const char* hostPath, size_t length) {
  movieName = copyToLengthPrefixed(fileNameOf(hostPath));
  path[0] = uint8_t(length);
  std::memcpy(path + 1, hostPath, length);
  FSMakeFSSpec(0, 0, path, &fileSpec);

  CreateMovieFile(&fileSpec, kCreator, kScriptCode, kCreateFlags, &movieFileRef, &movie);
  lastError = GetMoviesError();
  if (lastError != noErr) {
    qt::printDiagnostic("create file error. Exiting.\n");
    movie = nullptr;
    movieFileRef = 0;
    progress.mediaLayer.end();
    progress = Progress();
    return -1;
  }
  progress.fileCreated = true;
  sampleBytesAdded = 0;
  return 0;
}

int32_t MovieWriter::finishMovie() {
  if (!progress.attempted) return 0;
  lastError = noErr;
  int32_t result = 0;
  if (progress.fileCreated) {
    // Tracks that were not stopped keep their samples; their buffers, the port and the converter go.
    video.reset();
    sound.reset();
    audioBlockFrames = 0;
    lastError = AddMovieResource(movie, movieFileRef, &movieResId, movieName.get());
    if (lastError != noErr) {
      qt::printDiagnostic("AddMovieResource error");
      result = -1;
    }
    const OSErr closed = CloseMovieFile(movieFileRef);
    if (closed != noErr) {
      if (lastError == noErr) lastError = closed;
      result = -1;
    }
    movieFileRef = 0;
    DisposeMovie(movie);
    movie = nullptr;
  }
  movieName.reset();
  progress.mediaLayer.end();
  progress = Progress();
  return result;
}

int32_t MovieWriter::bytesAdded() const {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return int32_t(sampleBytesAdded > kMax ? kMax : sampleBytesAdded);
}
