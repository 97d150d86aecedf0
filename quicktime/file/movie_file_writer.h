// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes a movie file as its samples arrive. The file starts with 'ftyp', an
// 8-byte 'wide' atom and the 'mdat' header; sample bytes are appended to
// 'mdat'; finishing fills in the size of 'mdat' (turning 'wide' and the mdat
// header into one 64-bit header in place once 'mdat' passes 4 GiB, so that no
// sample moves) and writes the 'moov'. The bytes written so far can be read
// back, so that a movie being written reads its own samples.
//
// A file may also keep its movie resource up to date while the samples
// arrive: space for it is reserved after 'ftyp' (see ReservedMovieSpace), and
// 'mdat', whose size stays 0 (to the end of the file) until the movie is
// finished, is then the last atom, as readers require of such an 'mdat'.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/byte_source.h"
#include "quicktime/file/file_sink.h"
#include "quicktime/file/movie_atoms.h"
#include "quicktime/file/reserved_movie_space.h"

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

  // Reserves space after 'ftyp' for movie resources of up to `slotSize` - 8
  // bytes: only before the first sample (paramErr otherwise), and only once.
  // Its zeros are written out, so that later updates need no new disk space.
  [[nodiscard]] OSErr reserveMovieSpace(uint64_t slotSize);
  bool reservesMovieSpace() const { return space_.has_value(); }
  // Makes `movie` the resource that the file shows while it is being written.
  // A movie too large for the reserved space gets a new space of twice the
  // size after the samples so far: 'mdat' is closed there, the new space
  // follows it, and then a new 'mdat'. A failed update leaves the previous
  // resource in place.
  [[nodiscard]] OSErr updateMovie(MovieAtom& movie);

  // Ends 'mdat' and writes `movie`: into the reserved space when it fits
  // there, else after the samples (the reserved space then becomes free).
  // noErr, the write's error (no part of the movie is left after the samples
  // then), or invalidMovie when the movie does not fit its atoms. A file
  // holds one movie.
  [[nodiscard]] OSErr finish(MovieAtom& movie);
  bool finished() const { return finished_; }

  // Closes the file; the result tells whether everything reached it.
  [[nodiscard]] OSErr close();

 private:
  explicit MovieFileWriter(std::unique_ptr<FileSink> file) : file_(std::move(file)) {}
  [[nodiscard]] OSErr writeLeadingAtoms();
  [[nodiscard]] OSErr write(const FileWrite& write);
  [[nodiscard]] OSErr appendAtEnd(const std::vector<uint8_t>& bytes);
  [[nodiscard]] OSErr writeEmptySpace(const ReservedMovieSpace& space);
  [[nodiscard]] OSErr endMovieData(uint64_t samplesEnd);
  [[nodiscard]] OSErr moveMovieSpace(const std::vector<uint8_t>& movie);
  [[nodiscard]] OSErr showInMovieSpace(const std::vector<uint8_t>& movie);
  OSErr failed(OSErr error);

  std::unique_ptr<FileSink> file_;
  uint64_t wideOffset_ = 0;  // where 'wide' and the header of the open 'mdat' are
  uint64_t end_ = 0;
  std::optional<ReservedMovieSpace> space_;
  bool finished_ = false;
  OSErr firstError_ = 0;  // the first failed write of the movie; the close reports it
};
