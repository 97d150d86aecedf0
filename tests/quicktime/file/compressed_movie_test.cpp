// SPDX-License-Identifier: LGPL-2.1-or-later
// Compressed movie resources built at test time from the small movie with zlib.
#include <gtest/gtest.h>

#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "tests/support/atom_bytes.h"
#include "tests/quicktime/file/small_movie.h"

namespace {

using testatoms::concat;
using testatoms::makeAtom;
using testatoms::u32Bytes;

// Must stay above kMovieChildren, which is built from it: objects in one source file are
// initialised in the order of their definitions.
const std::vector<uint8_t> kMovie(std::begin(kSmallMovie), std::end(kSmallMovie));
// Skips the 8 bytes of size and type that head the movie atom, leaving the atoms inside it.
const std::vector<uint8_t> kMovieChildren(kMovie.begin() + 8, kMovie.end());

// The defaults describe a sound compressed movie, so a test changes just the field it wants
// broken.
struct Compressed {
  std::vector<uint8_t> inflated = kMovie;
  const char* algorithm = "zlib";
  int64_t sizeError = 0;  // added to the true inflated size
  std::vector<uint8_t> stream;  // replaces the zlib stream when not empty
};

std::vector<uint8_t> compressedMovie(const Compressed& c) {
  // The error shifts only the size that is stated; the stream stays whole. With -1, a movie of N
  // bytes is stated as N - 1.
  return testatoms::makeCompressedMovie(c.algorithm, uint32_t(c.inflated.size() + c.sizeError),
                                       c.stream.empty() ? testatoms::zlibCompress(c.inflated) : c.stream);
}

// Reduces a movie to the bytes written from its parsed form, so that two encodings of one movie
// can be compared. The check inside is an EXPECT because gtest's ASSERT macros need a function
// that returns void.
std::vector<uint8_t> writtenMovie(const std::vector<uint8_t>& moov) {
  MovieAtom movie;
  EXPECT_EQ(parseMovieAtom(moov.data(), moov.size(), movie), noErr);
  return testatoms::written(movie);
}

TEST(CompressedMovie, InflatesAWholeMovieOrItsChildren) {
  const std::vector<uint8_t> plain = writtenMovie(kMovie);
  // Two empty results would compare equal and prove nothing.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(writtenMovie(compressedMovie({})), plain);
  // Here the inflated bytes begin with the first child and have no movie header of their own
  // around them; the parsed movie must come out the same.
  Compressed children;
  children.inflated = kMovieChildren;
  EXPECT_EQ(writtenMovie(compressedMovie(children)), plain);
}

struct BadCase {
  const char* name;
  Compressed compressed;
};

TEST(CompressedMovie, RefusesBrokenOnes) {
  Compressed truncated;
  truncated.stream = testatoms::zlibCompress(kMovie);
  // The first half is still a proper beginning, so the fault shows only when inflating runs out of
  // input.
  truncated.stream.resize(truncated.stream.size() / 2);
  Compressed nested;  // a compressed movie inside a compressed movie
  // The outer layer has a correct size and a whole stream, which leaves the nesting as the one
  // reason to refuse it.
  nested.inflated = compressedMovie({});
  // The two large errors subtract the movie's size, so that compressedMovie, adding it again,
  // states a round figure: 0xFFFFFFFF in one case and 1 << 20, or 1048576, in the other.
  const BadCase kCases[] = {
      {"stated size one short", {kMovie, "zlib", -1, {}}},
      {"stated size one over", {kMovie, "zlib", 1, {}}},
      {"absurd stated size", {kMovie, "zlib", 0xFFFFFFFFll - int64_t(kMovie.size()), {}}},
      // Within the 64 MiB limit, but more than 1032 times the stream's bytes.
      {"size beyond zlib's ratio", {kMovie, "zlib", (1 << 20) - int64_t(kMovie.size()), {}}},
      {"not a zlib stream", {kMovie, "zlib", 0, std::vector<uint8_t>(64, 0x5A)}},
      {"stream cut short", truncated},
      {"unknown algorithm", {kMovie, "adec", 0, {}}},
      {"cmov inside cmov", nested},
  };
  for (const BadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> moov = compressedMovie(c.compressed);
    MovieAtom movie;
    EXPECT_EQ(parseMovieAtom(moov.data(), moov.size(), movie), badPublicMovieAtom);
  }
}

TEST(CompressedMovie, NeedsBothParts) {
  const std::vector<uint8_t> dcom = makeAtom("dcom", {'z', 'l', 'i', 'b'});
  const std::vector<uint8_t> cmvd =
      makeAtom("cmvd", concat({u32Bytes(uint32_t(kMovie.size())), testatoms::zlibCompress(kMovie)}));
  // Each part is tried without the other. The last payload is also too short in itself: two bytes,
  // where the stated size alone takes four.
  for (const auto& payload : {dcom, cmvd, makeAtom("cmvd", {0, 0})}) {
    const std::vector<uint8_t> moov = makeAtom("moov", makeAtom("cmov", payload));
    MovieAtom movie;
    EXPECT_EQ(parseMovieAtom(moov.data(), moov.size(), movie), badPublicMovieAtom);
  }
}

}  // namespace
