// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/movie_reader.h"

#include <cstring>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"

MovieReader::MovieReader() = default;

// A host that unloads the library without releasing still gets its file closed.
MovieReader::~MovieReader() { closeMovie(); }

int32_t MovieReader::openMovie(const char* hostPath) {
  // One movie at a time: a second open before closeMovie changes nothing.
  if (progress.attempted) return -1;
  progress.attempted = true;

  lastError = noErr;
  movieFileRef = -1;
  movieResId = 0;
  movie = nullptr;

  // What did start stays started until closeMovie.
  lastError = progress.mediaLayer.start();
  if (lastError != noErr) return -1;
  GetPort(&savedPort);

  if (!nameMovieFile(hostPath)) {
    lastError = bdNamErr;
    qt::printDiagnostic("OpenMovieFile error.\n");
    return -1;
  }

  lastError = OpenMovieFile(&fileSpec, &movieFileRef, fsRdWrPerm);
  if (lastError != noErr) lastError = OpenMovieFile(&fileSpec, &movieFileRef, fsRdPerm);
  if (lastError != noErr) {
    movieFileRef = -1;
    qt::printDiagnostic("OpenMovieFile error.\n");
    return -1;
  }
  progress.fileOpened = true;

  movieResId = 0;
  lastError = NewMovieFromFile(&movie, movieFileRef, &movieResId, nullptr, newMovieActive, nullptr);
  if (lastError != noErr) {
    movie = nullptr;
    qt::printDiagnostic("NewMovieFromFile error.\n");
    return -1;
  }

  return recordTracks();
}

bool MovieReader::nameMovieFile(const char* hostPath) {
  // `path` holds QTPLUGIN_PATH_MAX characters and a count byte; a longer or missing path cannot be named.
  const size_t length = hostPath ? strnlen(hostPath, sizeof(path)) : sizeof(path);
  if (length >= sizeof(path)) return false;
  path[0] = uint8_t(length);
  std::memcpy(path + 1, hostPath, length);
  FSMakeFSSpec(0, 0, path, &fileSpec);
  return true;
}

int32_t MovieReader::recordTracks() {
  // A movie whose tracks cannot be recorded for lack of memory is not made either.
  const long trackCount = GetMovieTrackCount(movie);
  lastError = qt::guardAllocation([&] {
    tracks.reserve(size_t(trackCount));
    medias.reserve(size_t(trackCount));
    return noErr;
  });
  if (lastError != noErr) {
    qt::printDiagnostic("NewMovieFromFile error.\n");
    return -1;
  }
  for (long i = 1; i <= trackCount; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    tracks.push_back(track);
    medias.push_back(GetTrackMedia(track));
  }
  return 0;
}

int32_t MovieReader::closeMovie() {
  if (!progress.attempted) return 0;
  // A host that releases without stopping still gets the streams' memory back.
  video.reset();
  sound.reset();
  queried = false;
  tracks.clear();
  tracks.shrink_to_fit();
  medias.clear();
  medias.shrink_to_fit();
  if (movie) {
    DisposeMovie(movie);
    movie = nullptr;
  }
  if (progress.fileOpened) CloseMovieFile(movieFileRef);
  if (progress.mediaLayer.moviesEntered()) MacSetPort(savedPort);
  progress.mediaLayer.end();
  progress = Progress();
  return 0;
}

int32_t MovieReader::startVideo(const MovieInfo& info) {
  if (!movie) return -1;
  // A second start ends the first stream, so that the movie never keeps a world that is gone.
  video.emplace(movie, lastError);
  return video->start(records.videoTrackInfo.trackNumber, info);
}

int32_t MovieReader::nextVideoFrame(int32_t k, uint8_t* destination, int32_t& frameSize, int64_t& start,
                                    int64_t& duration) {
  return video ? video->nextFrame(k, destination, frameSize, start, duration) : 1;
}

int32_t MovieReader::stopVideo() {
  video.reset();
  return 0;
}

int32_t MovieReader::startAudio(int32_t trackNumber) {
  const bool named = movie && trackNumber >= 1 && size_t(trackNumber) <= tracks.size();
  // A second start ends the first stream.
  sound.emplace(lastError);
  return sound->start(named ? tracks[size_t(trackNumber) - 1] : nullptr);
}

int32_t MovieReader::nextAudioBlock(uint8_t* destination, int32_t* blockSize, int64_t* position) {
  return sound ? sound->nextBlock(destination, blockSize, position) : -1;
}

int32_t MovieReader::stopAudio() {
  sound.reset();
  return 0;
}

const SoundBlockTiming& MovieReader::lastSoundBlock() const {
  static const SoundBlockTiming none;
  return sound ? sound->lastBlock() : none;
}
