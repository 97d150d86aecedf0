// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding and parsing the movie resource ('moov', or its compressed form 'cmov') of a movie file.
#pragma once

#include <functional>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/byte_source.h"
#include "quicktime/file/movie_atoms.h"

// Scans the top-level atoms of `file`, reads the first 'moov' into memory
// (inflating a 'cmov' inside it) and parses it into `movie`.
// A 'moov' wrapped in another is read as the inner one; a reference movie
// (an 'rmra' and no track) gives couldNotResolveDataRef.
// Returns noErr, noMovieFound (no 'moov'), badPublicMovieAtom (malformed or
// truncated), memFullErr (a resource larger than this reader takes) or ioErr.
// Lack of memory throws bad_alloc, for the toolbox call above to report.
[[nodiscard]] OSErr readMovieResource(const ByteSource& file, MovieAtom& movie);

// Hands each top-level 'moof' of `file`, in file order, to `visit` with its
// offset. One that cannot be parsed, or is larger than a movie resource may
// be, is passed over; a header that cannot be read ends the walk. noErr or
// ioErr; lack of memory throws bad_alloc.
using FragmentVisitor = std::function<void(uint64_t offset, const MovieFragmentAtom& fragment)>;
[[nodiscard]] OSErr readMovieFragments(const ByteSource& file, const FragmentVisitor& visit);

// Parses the bytes of a whole 'moov' atom, header included.
[[nodiscard]] OSErr parseMovieAtom(const uint8_t* data, size_t size, MovieAtom& movie);
