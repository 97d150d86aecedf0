// SPDX-License-Identifier: LGPL-2.1-or-later
// FourCC constants of atoms that have no struct of their own (an atom struct
// gives its code as kType): the top-level ones, the compressed movie's, and
// the sound description extensions.
#pragma once

#include "quicktime/core/four_char_code.h"

namespace atomtype {

constexpr FourCharCode kMovie = fourcc("moov");
constexpr FourCharCode kMovieData = fourcc("mdat");
constexpr FourCharCode kFree = fourcc("free");
constexpr FourCharCode kSkip = fourcc("skip");
constexpr FourCharCode kFreedMovie = fourcc("hoov");
constexpr FourCharCode kWide = fourcc("wide");
constexpr FourCharCode kCompressedMovie = fourcc("cmov");
constexpr FourCharCode kReferenceMovies = fourcc("rmra");
constexpr FourCharCode kDataCompression = fourcc("dcom");
constexpr FourCharCode kCompressedMovieData = fourcc("cmvd");
constexpr FourCharCode kZlib = fourcc("zlib");
// Sound description extensions.
constexpr FourCharCode kWave = fourcc("wave");
constexpr FourCharCode kFormat = fourcc("frma");
constexpr FourCharCode kEndianness = fourcc("enda");
constexpr FourCharCode kChannelLayout = fourcc("chan");

}  // namespace atomtype
