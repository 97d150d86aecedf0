// SPDX-License-Identifier: LGPL-2.1-or-later
// Movie files: file specifications, opening, creating and closing them, making
// a movie from a file and writing one into it.
#include <cstring>
#include <map>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "quicktime/movies/media_layer.h"
#include "quicktime/movies/movie_model.h"

namespace {

// An open movie file: read from, and for a file being written, written to.
struct OpenFile {
  std::shared_ptr<const ByteSource> source;
  std::shared_ptr<MovieFileWriter> writer;
};

// The open movie files of the process, by reference number.
class MovieFileTable {
 public:
  OSErr add(OpenFile file, int16_t& refNum) {
    for (int16_t candidate = kFirst; candidate < kLimit; ++candidate) {
      if (files_.count(candidate) == 0) {
        files_.emplace(candidate, std::move(file));
        refNum = candidate;
        return noErr;
      }
    }
    return tmfoErr;
  }
  const OpenFile* find(int16_t refNum) const {
    const auto it = files_.find(refNum);
    return it == files_.end() ? nullptr : &it->second;
  }
  // The file is taken out of the table; false when there is none.
  bool remove(int16_t refNum, OpenFile& removed) {
    const auto it = files_.find(refNum);
    if (it == files_.end()) return false;
    removed = std::move(it->second);
    files_.erase(it);
    return true;
  }

 private:
  static constexpr int16_t kFirst = 1;
  static constexpr int16_t kLimit = 1024;
  std::map<int16_t, OpenFile> files_;
};

// Never destroyed: the library's static readers and writer close their files
// when the library unloads, which may come after this file's objects are gone.
MovieFileTable& openFiles() {
  static auto* table = new MovieFileTable;
  return *table;
}

// The full path that a specification names, as a C string; bdNamErr when it has none or holds a zero byte.
OSErr pathOf(const FSSpec* fileSpec, char (&path)[256]) {
  if (!fileSpec || fileSpec->name[0] == 0) return paramErr;
  std::memcpy(path, fileSpec->name + 1, fileSpec->name[0]);
  path[fileSpec->name[0]] = '\0';
  return std::strlen(path) == fileSpec->name[0] ? noErr : bdNamErr;
}

}  // namespace

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (!spec || !fileName) return paramErr;
  spec->vRefNum = vRefNum;
  spec->parID = dirID;
  std::memcpy(spec->name, fileName, size_t(fileName[0]) + 1);
  // Only full paths are taken: volume and directory references are not used on this platform.
  if (vRefNum != 0 || dirID != 0) return paramErr;
  return fileName[0] == 0 ? bdNamErr : noErr;
}

OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t permission) {
  char path[256];
  if (!resRefNum) return qt::setMoviesError(paramErr);
  if (const OSErr error = pathOf(fileSpec, path); error != noErr) return qt::setMoviesError(error);

  const auto access = (permission == fsRdPerm) ? FileSource::Access::read : FileSource::Access::readWrite;
  return qt::setMoviesError(qt::guardAllocation([&] {
    OSErr error = noErr;
    std::shared_ptr<FileSource> file = FileSource::open(path, access, error);
    return file ? openFiles().add({std::move(file), nullptr}, *resRefNum) : error;
  }));
}

OSErr CreateMovieFile(const FSSpec* fileSpec, OSType /*creator*/, int16_t /*scriptTag*/,
                      int32_t createMovieFileFlags, int16_t* resRefNum, Movie* newmovie) {
  if (newmovie) *newmovie = nullptr;
  if (!resRefNum || !newmovie) return qt::setMoviesError(paramErr);
  if (!qt::moviesEntered()) return qt::setMoviesError(movieToolboxUninitialized);
  char path[256];
  if (const OSErr error = pathOf(fileSpec, path); error != noErr) return qt::setMoviesError(error);
  return qt::setMoviesError(qt::guardAllocation([&] {
    auto movie = std::make_unique<MovieRecord>();
    OSErr error = noErr;
    std::shared_ptr<MovieFileWriter> file = MovieFileWriter::create(path, error);
    if (!file) return error;
    if (const OSErr added = openFiles().add({file, file}, *resRefNum); added != noErr) return added;
    movie->dataSource = file;
    movie->dataFile = std::move(file);
    movie->active = (createMovieFileFlags & newMovieActive) != 0;
    movie->updates.periodMs = qt::resourceUpdatePeriodMs();
    *newmovie = movie.release();
    return noErr;
  }));
}

OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStr255Param resName) {
  if (!theMovie) return qt::setMoviesError(invalidMovie);
  const OpenFile* file = openFiles().find(resRefNum);
  if (!file) return qt::setMoviesError(rfNumErr);
  if (!file->writer || file->writer != theMovie->dataFile || file->writer->finished())
    return qt::setMoviesError(paramErr);
  return qt::setMoviesError(qt::guardAllocation([&] {
    MovieAtom atom;
    if (const OSErr error = qt::movieAtomFor(*theMovie, resName, atom); error != noErr) return error;
    if (const OSErr error = file->writer->finish(atom); error != noErr) return error;
    if (resId) *resId = movieInDataForkResID;
    return noErr;
  }));
}

OSErr CloseMovieFile(int16_t resRefNum) {
  OpenFile file;
  if (!openFiles().remove(resRefNum, file)) return qt::setMoviesError(rfNumErr);
  return qt::setMoviesError(file.writer ? file.writer->close() : noErr);
}

OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* /*resId*/, unsigned char* /*resName*/,
                       int16_t newMovieFlags, bool* dataRefWasChanged) {
  if (!theMovie) return qt::setMoviesError(paramErr);
  *theMovie = nullptr;
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (!qt::moviesEntered()) return qt::setMoviesError(movieToolboxUninitialized);
  const OpenFile* file = openFiles().find(resRefNum);
  if (!file) return qt::setMoviesError(rfNumErr);

  return qt::setMoviesError(qt::guardAllocation([&] {
    MovieAtom atoms;
    if (const OSErr error = readMovieResource(*file->source, atoms); error != noErr) return error;
    std::unique_ptr<MovieRecord> movie = qt::buildMovie(atoms, file->source);
    movie->active = (newMovieFlags & newMovieActive) != 0;
    *theMovie = movie.release();
    return noErr;
  }));
}

void DisposeMovie(Movie theMovie) {
  delete theMovie;
  qt::setMoviesError(noErr);
}
