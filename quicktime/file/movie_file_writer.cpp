#include "quicktime/file/movie_file_writer.h"

#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/fourcc.h"

namespace {

constexpr uint64_t kWideOffset = 20;  // after the 20-byte 'ftyp'
constexpr uint64_t kMovieDataOffset = kWideOffset + 8;

void bigEndian32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace

std::shared_ptr<MovieFileWriter> MovieFileWriter::create(const char* path, OSErr& error) {
  std::unique_ptr<FileSink> file = FileSink::create(path, error);
  if (!file) return nullptr;
  std::shared_ptr<MovieFileWriter> writer(new MovieFileWriter(std::move(file)));
  error = writer->writeLeadingAtoms();
  return error == noErr ? writer : nullptr;
}

OSErr MovieFileWriter::writeLeadingAtoms() {
  AtomWriter head;
  // A QuickTime file: readers then take the sound description versions as QuickTime's.
  const size_t fileType = head.beginAtom(fourcc("ftyp"));
  head.u32(fourcc("qt  "));
  head.u32(0x20050300);  // minor version: QuickTime's "2005.03"
  head.u32(fourcc("qt  "));
  if (!head.endAtom(fileType) || !head.endAtom(head.beginAtom(atomtype::kWide))) return paramErr;
  const size_t movieData = head.beginAtom(atomtype::kMovieData);
  if (movieData != kMovieDataOffset || head.size() != kFirstSampleOffset) return paramErr;
  // The size of 'mdat' stays 0 (to the end of the file) until the movie is finished.
  const std::vector<uint8_t> bytes = head.take();
  if (const OSErr error = file_->writeAt(0, bytes.data(), bytes.size()); error != noErr) return error;
  end_ = bytes.size();
  return noErr;
}

bool MovieFileWriter::readAt(uint64_t offset, void* destination, size_t count) const {
  if (offset > end_ || count > end_ - offset) return false;
  return file_->readAt(offset, destination, count);
}

OSErr MovieFileWriter::appendSamples(const void* data, size_t count, uint64_t& offset) {
  if (finished_) return paramErr;
  if (const OSErr error = file_->writeAt(end_, data, count); error != noErr) {
    // The caller learns of it now. What part of the bytes was written goes
    // again, so that the file holds no stray bytes and the disk space they
    // took is free for what comes next.
    (void)file_->truncate(end_);
    return error;
  }
  offset = end_;
  end_ += count;
  return noErr;
}

OSErr MovieFileWriter::endMovieData() {
  const uint64_t payload = end_ - kFirstSampleOffset;
  if (payload + 8 <= std::numeric_limits<uint32_t>::max()) {
    uint8_t size[4];
    bigEndian32(size, uint32_t(payload + 8));
    return file_->writeAt(kMovieDataOffset, size, sizeof size);
  }
  // 'wide' and the 8-byte header become one 16-byte header: size 1, 'mdat', the 64-bit size.
  AtomWriter header;
  header.u32(1);
  header.u32(atomtype::kMovieData);
  header.u64(payload + 16);
  return file_->writeAt(kWideOffset, header.data().data(), header.size());
}

OSErr MovieFileWriter::finish(MovieAtom& movie) {
  if (finished_) return paramErr;
  AtomWriter moov;
  if (!writeAtom(movie, moov)) return invalidMovie;
  OSErr error = endMovieData();
  if (error == noErr) error = file_->writeAt(end_, moov.data().data(), moov.size());
  if (error != noErr) {
    // A resource cut short would still open in some readers, as a movie with
    // samples silently missing: the file ends with its samples instead.
    (void)file_->truncate(end_);
    if (firstError_ == noErr) firstError_ = error;
    return error;
  }
  end_ += moov.size();
  finished_ = true;
  return noErr;
}

OSErr MovieFileWriter::close() {
  const OSErr closed = file_->close();
  return firstError_ != noErr ? firstError_ : closed;
}
