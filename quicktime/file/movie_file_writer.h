// Writes a movie file as its samples arrive. The file starts with 'ftyp', an
// 8-byte 'wide' atom and the 'mdat' header; sample bytes are appended to
// 'mdat'; finishing fills in the size of 'mdat' (turning 'wide' and the mdat
// header into one 64-bit header in place once 'mdat' passes 4 GiB, so that no
// sample moves) and appends the 'moov'. The bytes written so far can be read
// back, so that a movie being written reads its own samples.
#pragma once

#include <cstdint>
#include <memory>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/byte_source.h"
#include "quicktime/file/file_sink.h"
#include "quicktime/file/movie_atoms.h"

class MovieFileWriter final : public ByteSource {
 public:
  // Creates the file (see FileSink::create) and writes its leading atoms.
  static std::shared_ptr<MovieFileWriter> create(const char* path, OSErr& error);

  uint64_t size() const override { return end_; }
  [[nodiscard]] bool readAt(uint64_t offset, void* destination, size_t count) const override;

  // Appends `count` bytes to 'mdat'; `offset` receives where they start in the
  // file. dskFulErr or ioErr when they could not be written (nothing is
  // counted or left in the file then; a later append may succeed), paramErr
  // once the movie is finished.
  [[nodiscard]] OSErr appendSamples(const void* data, size_t count, uint64_t& offset);

  // Ends 'mdat' and writes `movie` after it: noErr, the write's error (the
  // file then ends with the samples: no part of the movie is left), or
  // invalidMovie when the movie does not fit its atoms. A file holds one movie.
  [[nodiscard]] OSErr finish(MovieAtom& movie);
  bool finished() const { return finished_; }

  // Closes the file; the result tells whether everything reached it.
  [[nodiscard]] OSErr close();

  // Where the first sample byte goes: after 'ftyp', 'wide' and the mdat header.
  static constexpr uint64_t kFirstSampleOffset = 36;

 private:
  explicit MovieFileWriter(std::unique_ptr<FileSink> file) : file_(std::move(file)) {}
  [[nodiscard]] OSErr writeLeadingAtoms();
  [[nodiscard]] OSErr endMovieData();

  std::unique_ptr<FileSink> file_;
  uint64_t end_ = 0;
  bool finished_ = false;
  OSErr firstError_ = 0;  // the failed write of the movie; the close reports it
};
