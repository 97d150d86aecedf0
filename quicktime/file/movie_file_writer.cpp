// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/movie_file_writer.h"

#include <algorithm>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/fourcc.h"

namespace {

constexpr uint64_t kFileTypeSize = 20;
// 'wide' and the 8-byte header of 'mdat', which may become one 16-byte header.
constexpr uint64_t kMovieDataHeadSize = 16;
// A 'free' atom's size is 32 bits: the two slots and their headers must fit in it.
constexpr uint64_t kMaxSlotSize = (std::numeric_limits<uint32_t>::max() - 16) / 2;
constexpr uint64_t kZeroPieceSize = uint64_t(1) << 20;

// 'wide', then the header of an 'mdat' of size 0: to the end of the file until it is closed.
std::vector<uint8_t> movieDataHead() {
  AtomWriter head;
  head.u32(8);
  head.u32(atomtype::kWide);
  head.u32(0);
  head.u32(atomtype::kMovieData);
  return head.take();
}

}  // namespace

std::shared_ptr<MovieFileWriter> MovieFileWriter::create(const char* path, OSErr& error) {
  std::unique_ptr<FileSink> file = FileSink::create(path, error);
  if (!file) return nullptr;
  std::shared_ptr<MovieFileWriter> writer(new MovieFileWriter(std::move(file)));
  error = writer->writeLeadingAtoms();
  // On failure the writer is released, and its FileSink closes the file.
  return error == noErr ? writer : nullptr;
}

OSErr MovieFileWriter::writeLeadingAtoms() {
  AtomWriter head;
  // A QuickTime file: readers then take the sound description versions as QuickTime's.
  const size_t fileType = head.beginAtom(fourcc("ftyp"));
  head.u32(fourcc("qt  "));
  head.u32(0x20050300);  // minor version: QuickTime's "2005.03"
  head.u32(fourcc("qt  "));
  if (!head.endAtom(fileType) || head.size() != kFileTypeSize) return paramErr;
  const std::vector<uint8_t> movieData = movieDataHead();
  head.bytes(movieData.data(), movieData.size());
  const std::vector<uint8_t> bytes = head.take();
  if (const OSErr error = file_->writeAt(0, bytes.data(), bytes.size()); error != noErr) return error;
  wideOffset_ = kFileTypeSize;
  end_ = bytes.size();
  return noErr;
}

bool MovieFileWriter::readAt(uint64_t offset, void* destination, size_t count) const {
  // Compared by subtraction, since offset + count could wrap around; the first test keeps end_ -
  // offset from going below zero.
  if (offset > end_ || count > end_ - offset) return false;
  return file_->readAt(offset, destination, count);
}

OSErr MovieFileWriter::failed(OSErr error) {
  if (firstError_ == noErr) firstError_ = error;
  return error;
}

OSErr MovieFileWriter::write(const FileWrite& write) {
  return file_->writeAt(write.offset, write.bytes.data(), write.bytes.size());
}

OSErr MovieFileWriter::appendAtEnd(const std::vector<uint8_t>& bytes) {
  const OSErr error = file_->writeAt(end_, bytes.data(), bytes.size());
  // What part of the bytes was written goes again, so that the file holds no
  // stray bytes and the disk space they took is free for what comes next.
  if (error != noErr) (void)file_->truncate(end_);
  return error;
}

OSErr MovieFileWriter::appendSamples(const void* data, size_t count, uint64_t& offset) {
  if (finished_) return paramErr;
  // The caller learns of a failure now; a later append may succeed.
  if (const OSErr error = file_->writeAt(end_, data, count); error != noErr) {
    (void)file_->truncate(end_);
    return error;
  }
  offset = end_;
  end_ += count;
  return noErr;
}

OSErr MovieFileWriter::writeEmptySpace(const ReservedMovieSpace& space) {
  // Zeros a piece at a time, so that a large space takes little memory.
  const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(space.size(), kZeroPieceSize)), 0);
  for (uint64_t at = 0; at < space.size(); at += zeros.size()) {
    const size_t count = size_t(std::min<uint64_t>(zeros.size(), space.size() - at));
    if (const OSErr error = file_->writeAt(space.offset() + at, zeros.data(), count); error != noErr) return error;
  }
  if (const OSErr error = write(space.slotBHeaderWrite()); error != noErr) return error;
  if (const OSErr error = write(space.hideWrite()); error != noErr) return error;
  const std::vector<uint8_t> movieData = movieDataHead();
  return file_->writeAt(space.offset() + space.size(), movieData.data(), movieData.size());
}

OSErr MovieFileWriter::reserveMovieSpace(uint64_t slotSize) {
  if (finished_ || space_ || end_ != wideOffset_ + kMovieDataHeadSize || slotSize < 16 || slotSize > kMaxSlotSize)
    return paramErr;
  // The space takes the place of 'wide' and the mdat header, which follow it.
  const ReservedMovieSpace space(kFileTypeSize, slotSize);
  if (const OSErr error = writeEmptySpace(space); error != noErr) {
    // The file goes on without the space: 'wide' and the mdat header as they were.
    const std::vector<uint8_t> movieData = movieDataHead();
    (void)file_->writeAt(wideOffset_, movieData.data(), movieData.size());
    (void)file_->truncate(end_);
    return error;
  }
  space_ = space;
  wideOffset_ = space.offset() + space.size();
  end_ = wideOffset_ + kMovieDataHeadSize;
  return noErr;
}

OSErr MovieFileWriter::showInMovieSpace(const std::vector<uint8_t>& movie) {
  // The hidden slot first: until the 4 bytes that show it are written, the file shows the previous resource.
  if (const OSErr error = write(space_->hiddenSlotWrite(movie)); error != noErr) return error;
  return write(space_->showWrite());
}

OSErr MovieFileWriter::moveMovieSpace(const std::vector<uint8_t>& movie) {
  uint64_t slotSize = 2 * space_->slotSize();
  while (slotSize < movie.size() + 8) slotSize *= 2;
  if (slotSize > kMaxSlotSize) return invalidMovie;
  // Written inside the open 'mdat', the new space and the next 'mdat' header stay unseen until 'mdat' is closed before them.
  ReservedMovieSpace next(end_, slotSize);
  OSErr error = writeEmptySpace(next);
  if (error == noErr) error = write(next.hiddenSlotWrite(movie));
  if (error == noErr) error = write(next.showWrite());
  if (error != noErr) {
    (void)file_->truncate(end_);
    return error;
  }
  if (const OSErr error = endMovieData(end_); error != noErr) {
    (void)file_->truncate(end_);
    return error;
  }
  // Both resources show for a moment, each describing samples that are in the file; then only the new one.
  const FileWrite hide = space_->hideWrite();
  space_ = next;
  wideOffset_ = next.offset() + next.size();
  end_ = wideOffset_ + kMovieDataHeadSize;
  if (const OSErr error = write(hide); error != noErr) return failed(error);
  return noErr;
}

OSErr MovieFileWriter::updateMovie(MovieAtom& movie) {
  if (finished_ || !space_) return paramErr;
  AtomWriter moov;
  if (!writeAtom(movie, moov)) return invalidMovie;
  return space_->fits(moov.size()) ? showInMovieSpace(moov.data()) : moveMovieSpace(moov.data());
}

OSErr MovieFileWriter::endMovieData(uint64_t samplesEnd) {
  const uint64_t payload = samplesEnd - (wideOffset_ + kMovieDataHeadSize);
  if (payload + 8 <= std::numeric_limits<uint32_t>::max()) {
    AtomWriter size;
    size.u32(uint32_t(payload + 8));
    return file_->writeAt(wideOffset_ + 8, size.data().data(), size.size());
  }
  // 'wide' and the 8-byte header become one 16-byte header: size 1, 'mdat', the 64-bit size.
  AtomWriter header;
  header.u32(1);
  header.u32(atomtype::kMovieData);
  header.u64(payload + 16);
  return file_->writeAt(wideOffset_, header.data().data(), header.size());
}

OSErr MovieFileWriter::finish(MovieAtom& movie) {
  if (finished_) return paramErr;
  AtomWriter moov;
  if (!writeAtom(movie, moov)) return invalidMovie;
  if (space_ && space_->fits(moov.size())) {
    // A fast-start movie: the resource before the samples.
    if (const OSErr error = showInMovieSpace(moov.data()); error != noErr) return failed(error);
    if (const OSErr error = endMovieData(end_); error != noErr) return failed(error);
  } else {
    // Appended inside the open 'mdat', the resource shows once 'mdat' is
    // closed before it: one cut short (a full disk) never shows, and the
    // reserved space, if any, still shows the last update.
    if (const OSErr error = appendAtEnd(moov.data()); error != noErr) return failed(error);
    if (const OSErr error = endMovieData(end_); error != noErr) {
      (void)file_->truncate(end_);
      return failed(error);
    }
    end_ += moov.size();
    if (space_) {
      if (const OSErr error = write(space_->hideWrite()); error != noErr) return failed(error);
    }
  }
  finished_ = true;
  return noErr;
}

OSErr MovieFileWriter::close() {
  // The file is closed even when an earlier error takes precedence in the result.
  const OSErr closed = file_->close();
  return firstError_ != noErr ? firstError_ : closed;
}
