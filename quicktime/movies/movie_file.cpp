// Movie files: file specifications, opening and closing, and making a movie from a file.
#include <cstring>
#include <map>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "quicktime/movies/media_layer.h"
#include "quicktime/movies/movie_model.h"

namespace {

// The open movie files of the process, by reference number.
class MovieFileTable {
 public:
  OSErr add(std::shared_ptr<FileSource> file, int16_t& refNum) {
    for (int16_t candidate = kFirst; candidate < kLimit; ++candidate) {
      if (files_.count(candidate) == 0) {
        files_.emplace(candidate, std::move(file));
        refNum = candidate;
        return noErr;
      }
    }
    return tmfoErr;
  }
  std::shared_ptr<FileSource> find(int16_t refNum) const {
    const auto it = files_.find(refNum);
    return it == files_.end() ? nullptr : it->second;
  }
  bool remove(int16_t refNum) { return files_.erase(refNum) != 0; }

 private:
  static constexpr int16_t kFirst = 1;
  static constexpr int16_t kLimit = 1024;
  std::map<int16_t, std::shared_ptr<FileSource>> files_;
};

MovieFileTable& openFiles() {
  static MovieFileTable table;
  return table;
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
  if (!fileSpec || !resRefNum || fileSpec->name[0] == 0) return qt::setMoviesError(paramErr);
  char path[256];
  std::memcpy(path, fileSpec->name + 1, fileSpec->name[0]);
  path[fileSpec->name[0]] = '\0';
  if (std::strlen(path) != fileSpec->name[0]) return qt::setMoviesError(bdNamErr);

  const auto access = (permission == fsRdPerm) ? FileSource::Access::read : FileSource::Access::readWrite;
  return qt::setMoviesError(qt::guardAllocation([&] {
    OSErr error = noErr;
    std::shared_ptr<FileSource> file = FileSource::open(path, access, error);
    return file ? openFiles().add(std::move(file), *resRefNum) : error;
  }));
}

OSErr CloseMovieFile(int16_t resRefNum) {
  return qt::setMoviesError(openFiles().remove(resRefNum) ? noErr : rfNumErr);
}

OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* /*resId*/, unsigned char* /*resName*/,
                       int16_t newMovieFlags, bool* dataRefWasChanged) {
  if (!theMovie) return qt::setMoviesError(paramErr);
  *theMovie = nullptr;
  if (dataRefWasChanged) *dataRefWasChanged = false;
  if (!qt::moviesEntered()) return qt::setMoviesError(movieToolboxUninitialized);
  std::shared_ptr<FileSource> file = openFiles().find(resRefNum);
  if (!file) return qt::setMoviesError(rfNumErr);

  return qt::setMoviesError(qt::guardAllocation([&] {
    MovieAtom atoms;
    if (const OSErr error = readMovieResource(*file, atoms); error != noErr) return error;
    std::unique_ptr<MovieRecord> movie = qt::buildMovie(atoms, std::move(file));
    movie->active = (newMovieFlags & newMovieActive) != 0;
    *theMovie = movie.release();
    return noErr;
  }));
}

void DisposeMovie(Movie theMovie) {
  delete theMovie;
  qt::setMoviesError(noErr);
}
