// SPDX-License-Identifier: LGPL-2.1-or-later
#define ZLIB_CONST
#include "quicktime/file/compressed_movie.h"

#include <zlib.h>

#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/fourcc.h"

namespace {

// zlib cannot inflate one byte of input to more than about 1032 bytes.
constexpr uint64_t kMaxInflateRatio = 1032;

class Inflater {
 public:
  Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ready_)
      inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates all of `input` into all of `output`: the stream must end exactly there.
  bool inflateExactly(const uint8_t* input, size_t inputSize, std::vector<uint8_t>& output) {
    if (!ready_ || inputSize > std::numeric_limits<uInt>::max())
      return false;
    stream_.next_in = input;
    stream_.avail_in = uInt(inputSize);
    stream_.next_out = output.data();
    stream_.avail_out = uInt(output.size());
    return inflate(&stream_, Z_FINISH) == Z_STREAM_END && stream_.total_out == output.size();
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

// The first 'dcom' and 'cmvd' of the atom count.
struct CompressedParts {
  bool haveAlgorithm = false;
  bool zlib = false;
  bool haveData = false;
  AtomReader data;  // the payload of 'cmvd'
};

bool findParts(AtomReader cmov, CompressedParts& parts) {
  while (!cmov.atEnd()) {
    AtomHeader header;
    AtomReader payload;
    RCHECK(cmov.readChild(header, payload));
    uint32_t algorithm = 0;
    if (header.type == atomtype::kDataCompression && !parts.haveAlgorithm) {
      parts.haveAlgorithm = true;
      parts.zlib = payload.u32(algorithm) && algorithm == atomtype::kZlib;
    } else if (header.type == atomtype::kCompressedMovieData && !parts.haveData) {
      parts.haveData = true;
      parts.data = payload;
    }
  }
  return parts.zlib && parts.haveData;
}

}  // namespace

OSErr inflateCompressedMovie(AtomReader cmov, std::vector<uint8_t>& movie) {
  CompressedParts parts;
  uint32_t inflatedSize = 0;
  if (!findParts(cmov, parts) || !parts.data.u32(inflatedSize))
    return badPublicMovieAtom;
  const size_t compressedSize = parts.data.bytesLeft();
  // Bound the size before allocating: a stated size the stream could never reach is a lie.
  if (inflatedSize == 0 || inflatedSize > kMaxInflatedMovieSize ||
      inflatedSize > uint64_t(compressedSize) * kMaxInflateRatio)
    return badPublicMovieAtom;
  movie.assign(inflatedSize, 0);
  Inflater inflater;
  return inflater.inflateExactly(parts.data.current(), compressedSize, movie) ? noErr : badPublicMovieAtom;
}
