// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the movie resource among the top-level atoms of a file.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "tests/support/atom_bytes.h"
#include "tests/quicktime/file/small_movie.h"

namespace {

using testatoms::concat;
using testatoms::makeAtom;
using testatoms::u32Bytes;
using Bytes = std::vector<uint8_t>;

// The movie that the layouts below are built from. It has one track, which is how ScanTest tells
// that it was found.
const Bytes kMovie(std::begin(kSmallMovie), std::end(kSmallMovie));
const Bytes kFileType = makeAtom("ftyp", {'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '});
const Bytes kWide = makeAtom("wide", {});
const Bytes kMediaData = makeAtom("mdat", Bytes(100, 0xAA));

// An atom with a 64-bit size (size field 1); `extra` is added to its true size.
Bytes largeAtom(const char* type, const Bytes& payload, uint64_t extra = 0) {
  // The header takes 16 bytes: size field, type and the 64-bit size. A payload of 40 gives 56,
  // written as a high word of 0 and a low word of 56. With an extra of 1 << 30 the atom claims a
  // gigabyte that the file does not have.
  const uint64_t size = 16 + payload.size() + extra;
  return concat(
      {u32Bytes(1), Bytes(type, type + 4), u32Bytes(uint32_t(size >> 32)), u32Bytes(uint32_t(size)), payload});
}

// An atom whose size field is 0: it runs to the end of the file.
Bytes toTheEnd(Bytes atom) {
  // The atom came by value, so shared constants such as kMediaData keep their true size.
  testatoms::putU32(atom, 0, 0);
  return atom;
}

// A reference movie: a choice of movies elsewhere, with a movie header or without.
Bytes referenceMovie(bool withHeader) {
  // The reference itself is 12 zero bytes: the atoms' presence is what marks the movie, and
  // nothing has to be resolved.
  const Bytes reference = makeAtom("rmra", makeAtom("rmda", makeAtom("rdrf", Bytes(12, 0))));
  const size_t mvhd = testatoms::atomOffset(kMovie, "mvhd");
  // The header is copied as a whole atom, 8 bytes of size and type and 100 of fields.
  const Bytes header(kMovie.begin() + std::ptrdiff_t(mvhd), kMovie.begin() + std::ptrdiff_t(mvhd + 108));
  return makeAtom("moov", withHeader ? concat({header, reference}) : reference);
}

Bytes brokenMovie() {
  Bytes moov = kMovie;
  // The offset is that of the size field, so 4 more reaches the type. The size stays right and the
  // atoms after it can still be walked; only the movie header can no longer be recognised.
  testatoms::putU32(moov, testatoms::atomOffset(moov, "mvhd") + 4, fourcc("mvhX"));
  return moov;
}

// The name becomes part of the gtest name, so it must be unique and made of letters, digits and
// underscores.
struct ScanCase {
  const char* name;
  Bytes file;
  OSErr expected;
};

// Without this gtest would print the parameter as raw bytes when a case fails.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsTheMovie) {
  const ScanCase& c = GetParam();
  MovieAtom movie;
  ASSERT_EQ(readMovieResource(MemorySource(c.file), movie), c.expected);
  // After an error the movie must hold no tracks, including when a movie atom was found and
  // refused.
  EXPECT_EQ(movie.tracks.size(), c.expected == noErr ? 1u : 0u);
}

// What decides between the two main errors is whether a movie atom was reached. One that is cut
// short or claims a byte too many is badPublicMovieAtom. When the walk ends before reaching one,
// the answer is noMovieFound, even if a good movie follows: a size of 4 is less than the 8-byte
// header, so there is no next atom to step to. Seven spare bytes after the movie cannot form a
// header and do no harm.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ScanTest,
    testing::Values(
        ScanCase{"MovieOnly", kMovie, noErr},
        ScanCase{"MovieFirst", concat({kFileType, kMovie, kWide, kMediaData}), noErr},
        ScanCase{"MovieAfterTheData", concat({kFileType, kWide, kMediaData, kMovie}), noErr},
        ScanCase{"MovieAfterLargeData", concat({kFileType, largeAtom("mdat", Bytes(40, 1)), kMovie}), noErr},
        ScanCase{"LargeMovieHeader", concat({kFileType, largeAtom("moov", Bytes(kMovie.begin() + 8, kMovie.end()))}),
                 noErr},
        ScanCase{"DataToTheEndAfterTheMovie", concat({kMovie, toTheEnd(kMediaData)}), noErr},
        ScanCase{"MovieToTheEnd", concat({kMediaData, toTheEnd(kMovie)}), noErr},
        ScanCase{"FreeSpaceSkipped",
                 concat({makeAtom("free", Bytes(3)), makeAtom("skip", {}), kWide, makeAtom("junk", Bytes(9)), kMovie}),
                 noErr},
        ScanCase{"SpareBytesAtTheEnd", concat({kMovie, Bytes(7, 0xFF)}), noErr},
        ScanCase{"FirstMovieWins", concat({kMovie, brokenMovie()}), noErr},
        ScanCase{"MovieWrappedInAMovie", makeAtom("moov", kMovie), noErr},
        ScanCase{"ReferenceMovie", referenceMovie(false), couldNotResolveDataRef},
        ScanCase{"ReferenceMovieWithAHeader", concat({kFileType, referenceMovie(true)}), couldNotResolveDataRef},
        ScanCase{"FirstMovieWinsEvenBroken", concat({brokenMovie(), kMovie}), badPublicMovieAtom},
        ScanCase{"TruncatedMovie", concat({kMediaData, Bytes(kMovie.begin(), kMovie.end() - 1)}), badPublicMovieAtom},
        ScanCase{"LargeMovieSizeBeyondTheFile",
                 largeAtom("moov", Bytes(kMovie.begin() + 8, kMovie.end()), 1), badPublicMovieAtom},
        ScanCase{"NoMovie", concat({kFileType, makeAtom("free", Bytes(20)), kMediaData}), noMovieFound},
        ScanCase{"DataToTheEndHidesTheMovie", concat({toTheEnd(kMediaData), kMovie}), noMovieFound},
        ScanCase{"DataBeyondTheFile", concat({largeAtom("mdat", Bytes(40, 1), 1 << 30), kMovie}), noMovieFound},
        ScanCase{"SizeBelowTheHeader", concat({u32Bytes(4), {'m', 'd', 'a', 't'}, kMovie}), noMovieFound},
        ScanCase{"Empty", Bytes(), noMovieFound},
        ScanCase{"ShorterThanAHeader", Bytes{0, 0, 0, 8, 'm', 'o', 'o'}, noMovieFound}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A source whose reads fail, as a failing disk would.
class FailingSource final : public ByteSource {
 public:
  // Not zero, because an empty source is a legitimate noMovieFound and might never be read at all.
  uint64_t size() const override { return 1000; }
  bool readAt(uint64_t, void*, size_t) const override { return false; }
};

TEST(MovieResource, ReadErrorsAreIoErrors) {
  MovieAtom movie;
  // A failed read must not pass for a file without a movie.
  EXPECT_EQ(readMovieResource(FailingSource(), movie), ioErr);
}

}  // namespace
