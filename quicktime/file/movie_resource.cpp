// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/movie_resource.h"

#include <algorithm>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/compressed_movie.h"
#include "quicktime/file/fourcc.h"

namespace {

// A larger movie resource is refused rather than read into memory.
constexpr uint64_t kMaxMovieResourceSize = uint64_t(256) << 20;

// The payload of the first child of a type, if any.
bool findChild(AtomReader container, FourCharCode type, AtomReader& payload) {
  while (!container.atEnd()) {
    AtomHeader header;
    RCHECK(container.readChild(header, payload));
    if (header.type == type)
      return true;
  }
  return false;
}

// Editing tools leave a whole 'moov' wrapped in another; as in FFmpeg, the
// inner one's atoms count as the outer's (its depth bounds the nesting).
OSErr parseMoviePayload(AtomReader payload, MovieAtom& movie) {
  AtomReader nested;
  // A reference movie ('rmra') names other movies to choose from, by data
  // rate or language; no such reference resolves here, so it is refused
  // rather than read as a movie without tracks.
  if (findChild(payload, atomtype::kReferenceMovies, nested) && !findChild(payload, TrackAtom::kType, nested))
    return couldNotResolveDataRef;
  if (!findChild(payload, MovieHeaderAtom::kType, nested) && findChild(payload, atomtype::kMovie, nested))
    return parseMoviePayload(nested, movie);
  return readPayload(payload, movie) ? noErr : badPublicMovieAtom;
}

// An inflated resource is either a whole 'moov' atom or the children of one.
// Either way a 'cmov' inside it is not inflated again.
OSErr parseInflatedMovie(const std::vector<uint8_t>& inflated, MovieAtom& movie) {
  AtomReader whole(inflated.data(), inflated.size());
  AtomReader first = whole;
  AtomHeader header;
  AtomReader moov;
  if (first.readChild(header, moov) && header.type == atomtype::kMovie)
    return parseMoviePayload(moov, movie);
  return parseMoviePayload(whole, movie);
}

OSErr parseMovie(const uint8_t* data, size_t size, MovieAtom& movie) {
  AtomReader whole(data, size);
  AtomHeader header;
  AtomReader moov;
  if (!whole.readChild(header, moov) || header.type != atomtype::kMovie)
    return badPublicMovieAtom;
  AtomReader cmov;
  if (!findChild(moov, atomtype::kCompressedMovie, cmov))
    return parseMoviePayload(moov, movie);
  std::vector<uint8_t> inflated;
  const OSErr error = inflateCompressedMovie(cmov, inflated);
  return error != noErr ? error : parseInflatedMovie(inflated, movie);
}

// `freed`: the atom is a 'moov' that an editor renamed; it is read as one.
OSErr readMovie(const ByteSource& file, uint64_t offset, uint64_t size, MovieAtom& movie, bool freed = false) {
  if (size > kMaxMovieResourceSize)
    return memFullErr;
  std::vector<uint8_t> bytes(size_t(size), 0);
  if (!file.readAt(offset, bytes.data(), bytes.size()))
    return ioErr;
  if (freed)
    std::copy_n("moov", 4, bytes.begin() + 4);
  return parseMovie(bytes.data(), bytes.size(), movie);
}

// The first bytes of a top-level atom, read with its header: enough for a
// movie fragment of a second or so, which then needs no read of its own.
struct AtomHead {
  uint8_t bytes[2048];
  size_t count = 0;
};

// Calls visit(offset, header, valid, head) for each top-level atom in turn
// until it returns false. The walk ends at a header that cannot be read: past
// it the rest of the file cannot be walked.
template <typename Visit>
OSErr walkTopLevel(const ByteSource& file, Visit&& visit) {
  const uint64_t fileSize = file.size();
  uint64_t offset = 0;
  AtomHead head;
  while (fileSize - offset >= kAtomHeaderSize) {
    head.count = size_t(std::min<uint64_t>(sizeof head.bytes, fileSize - offset));
    if (!file.readAt(offset, head.bytes, head.count))
      return ioErr;
    AtomHeader header;
    const bool valid =
        parseAtomHeader(head.bytes, std::min(head.count, kLargeAtomHeaderSize), fileSize - offset, true, header);
    if (!visit(offset, header, valid, head) || !valid)
      return noErr;
    offset += header.size;
  }
  return noErr;
}

// Some editors, when they save a movie, turn the 'moov' it replaces into a
// 'free' (or a 'hoov') in place. Such an atom whose first child is a movie
// header is read as the movie when the file holds no other, as FFmpeg does.
bool holdsFreedMovie(const AtomHeader& header, const AtomHead& head) {
  if (header.type != atomtype::kFree && header.type != atomtype::kFreedMovie)
    return false;
  const size_t child = size_t(header.headerSize);
  if (header.size < child + kAtomHeaderSize || head.count < child + kAtomHeaderSize)
    return false;
  AtomHeader first;
  return parseAtomHeader(head.bytes + child, kAtomHeaderSize, header.size - child, false, first) &&
         (first.type == MovieHeaderAtom::kType || first.type == atomtype::kCompressedMovie);
}

OSErr scanForMovie(const ByteSource& file, MovieAtom& movie) {
  OSErr result = noMovieFound;
  uint64_t freedOffset = 0, freedSize = 0;
  const OSErr walked = walkTopLevel(file, [&](uint64_t offset, const AtomHeader& header, bool valid, const AtomHead& head) {
    if (valid && freedSize == 0 && holdsFreedMovie(header, head)) {
      freedOffset = offset;
      freedSize = header.size;
    }
    if (header.type != atomtype::kMovie)
      return true;
    result = valid ? readMovie(file, offset, header.size, movie) : badPublicMovieAtom;
    return false;
  });
  if (walked != noErr)
    return walked;
  if (result == noMovieFound && freedSize != 0)
    return readMovie(file, freedOffset, freedSize, movie, true);
  return result;
}

// A failure leaves `movie` empty.
template <typename Parse>
OSErr emptiedOnFailure(MovieAtom& movie, Parse&& parse) {
  movie = MovieAtom();
  const OSErr error = parse();
  if (error != noErr)
    movie = MovieAtom();
  return error;
}

}  // namespace

OSErr parseMovieAtom(const uint8_t* data, size_t size, MovieAtom& movie) {
  return emptiedOnFailure(movie, [&] { return parseMovie(data, size, movie); });
}

OSErr readMovieResource(const ByteSource& file, MovieAtom& movie) {
  return emptiedOnFailure(movie, [&] { return scanForMovie(file, movie); });
}

OSErr readMovieFragments(const ByteSource& file, const FragmentVisitor& visit) {
  std::vector<uint8_t> bytes;
  return walkTopLevel(file, [&](uint64_t offset, const AtomHeader& header, bool valid, const AtomHead& head) {
    if (!valid || header.type != MovieFragmentAtom::kType || header.size > kMaxMovieResourceSize)
      return true;
    const size_t size = size_t(header.size);
    const uint8_t* data = head.bytes;
    if (size > head.count) {
      bytes.resize(size);
      if (!file.readAt(offset, bytes.data(), size))
        return true;
      data = bytes.data();
    }
    // A fragment that cannot be parsed is passed over; the others still count.
    MovieFragmentAtom fragment;
    if (readAtom(data, size, fragment))
      visit(offset, fragment);
    return true;
  });
}
