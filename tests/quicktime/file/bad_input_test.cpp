// SPDX-License-Identifier: LGPL-2.1-or-later
// Broken movie resources: one change at a time to a small valid one, and every
// truncation of it. Each must fail cleanly (and, under AddressSanitizer, without
// reading a byte it should not).
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "tests/support/atom_bytes.h"
#include "tests/quicktime/file/small_movie.h"

namespace {

using testatoms::atomOffset;

std::vector<uint8_t> smallMovie() { return {std::begin(kSmallMovie), std::end(kSmallMovie)}; }

OSErr parse(const std::vector<uint8_t>& bytes) {
  MovieAtom movie;
  return parseMovieAtom(bytes.data(), bytes.size(), movie);
}

TEST(BadInput, TheFixtureIsValid) {
  MovieAtom movie;
  const std::vector<uint8_t> bytes = smallMovie();
  ASSERT_EQ(parseMovieAtom(bytes.data(), bytes.size(), movie), noErr);
  EXPECT_EQ(movie.header.timeScale, 600u);
  ASSERT_EQ(movie.tracks.size(), 1u);
  const TrackAtom& track = movie.tracks[0];
  EXPECT_EQ(track.header.trackId, 1u);
  ASSERT_TRUE(track.edits && track.edits->editList);
  EXPECT_EQ(track.edits->editList->entries.size(), 1u);
  ASSERT_TRUE(track.media && track.media->handler && track.media->information);
  EXPECT_EQ(track.media->handler->componentSubtype, fourcc("vide"));
  EXPECT_EQ(track.media->handler->name, "Test");
  const SampleTableAtom& stbl = track.media->information->sampleTable;
  ASSERT_EQ(stbl.sampleDescription.entries.size(), 1u);
  EXPECT_EQ(stbl.sampleDescription.entries[0].format, fourcc("jpeg"));
  EXPECT_EQ(stbl.sampleSize.entrySizes, (std::vector<uint32_t>{100, 120}));
  ASSERT_TRUE(stbl.chunkOffset);
  EXPECT_EQ(stbl.chunkOffset->offsets, std::vector<uint32_t>{48});
  ASSERT_TRUE(movie.userData);
  ASSERT_EQ(movie.userData->items.size(), 1u);  // the trailing zero is no item
  EXPECT_EQ(movie.userData->items[0].data, (std::vector<uint8_t>{'M', 'v'}));
}

struct Change {
  const char* name;
  const char* atom;  // the atom changed, found by its type
  size_t offset;     // of the changed u32, from the start of that atom
  uint32_t value;
  OSErr expected;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class BadInputTest : public testing::TestWithParam<Change> {};

TEST_P(BadInputTest, FailsCleanly) {
  const Change& change = GetParam();
  std::vector<uint8_t> bytes = smallMovie();
  testatoms::putU32(bytes, atomOffset(bytes, change.atom) + change.offset, change.value);
  MovieAtom movie;
  EXPECT_EQ(parseMovieAtom(bytes.data(), bytes.size(), movie), change.expected);
  if (change.expected != noErr) {
    EXPECT_TRUE(movie.tracks.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    testing::Values(
        Change{"ChildLargerThanItsParent", "trak", 0, 508, badPublicMovieAtom},
        Change{"GrandchildLargerThanItsParent", "stco", 0, 21, badPublicMovieAtom},
        Change{"SizeBelowTheHeader", "stts", 0, 7, badPublicMovieAtom},
        Change{"SizeZeroInsideAContainer", "stss", 0, 0, badPublicMovieAtom},
        Change{"LargeSizeBeyondTheFile", "free", 8, 0xFFFFFFFF, badPublicMovieAtom},
        Change{"LargeSizeBelowItsHeader", "free", 12, 15, badPublicMovieAtom},
        // 0x20000001 entries of 8 bytes are 8 bytes when cut to 32 bits.
        Change{"CountOverflows32Bits", "stts", 12, 0x20000001, badPublicMovieAtom},
        Change{"CountBeyondTheAtom", "stsz", 16, 3, badPublicMovieAtom},
        Change{"EditCountOverflows32Bits", "elst", 12, 0x15555556, badPublicMovieAtom},
        Change{"DescriptionCountTooLarge", "stsd", 12, 2, badPublicMovieAtom},
        Change{"DescriptionEntryBeyondItsAtom", "stsd", 16, 87, badPublicMovieAtom},
        Change{"DescriptionEntryBelowItsHeader", "stsd", 16, 15, badPublicMovieAtom},
        Change{"DataReferenceCountTooLarge", "dref", 12, 2, badPublicMovieAtom},
        Change{"UnknownHeaderVersion", "mvhd", 8, 0x02000000, badPublicMovieAtom},
        Change{"TrackHeaderVersion1TooShort", "tkhd", 8, 0x01000000, badPublicMovieAtom},
        Change{"NoMovieHeader", "mvhd", 4, fourcc("mvhX"), badPublicMovieAtom},
        Change{"NoTrackHeader", "tkhd", 4, fourcc("tkhX"), badPublicMovieAtom},
        Change{"NotAMovie", "moov", 4, fourcc("moof"), badPublicMovieAtom},
        Change{"UnknownAtomIsSkipped", "free", 4, fourcc("junk"), noErr},
        Change{"AbsentTableReadsAsEmpty", "stss", 4, fourcc("stsX"), noErr},
        Change{"ConstantSampleSizeIgnoresTheTable", "stsz", 12, 100, noErr},
        Change{"UserDataEndsAtAZero", "name", 0, 0, noErr},
        // User data is optional: an item that runs past its list ends the list.
        Change{"UserDataItemBeyondItsList", "name", 0, 200, noErr}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// The atoms of the fixture that contain others.
bool isContainer(const uint8_t* type) {
  for (const char* name : {"moov", "trak", "edts", "mdia", "minf", "dinf", "stbl", "udta"})
    if (std::equal(type, type + 4, name))
      return true;
  return false;
}

// Shortens every container that holds `cut`, and the atom it cuts, to end there,
// so that the parser meets the cut inside each atom in turn.
void shrinkAround(std::vector<uint8_t>& bytes, size_t begin, size_t end, size_t cut) {
  size_t offset = begin;
  while (offset + 8 <= end) {
    uint32_t size = testatoms::getU32(bytes, offset);
    size_t headerSize = 8;
    if (size == 1) {  // the 64-bit 'free' atom
      size = testatoms::getU32(bytes, offset + 12);
      headerSize = 16;
    }
    if (offset < cut && cut < offset + size) {
      if (headerSize == 16)
        testatoms::putU32(bytes, offset + 12, uint32_t(cut - offset));
      else if (cut - offset >= 4)
        testatoms::putU32(bytes, offset, uint32_t(cut - offset));
      if (isContainer(&bytes[offset + 4]))
        shrinkAround(bytes, offset + 8, offset + size, cut);
      return;
    }
    offset += size;
  }
}

TEST(BadInput, EveryTruncationFailsCleanly) {
  const std::vector<uint8_t> whole = smallMovie();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // As read from a file cut short: the moov claims more bytes than there are.
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    MovieAtom movie;
    EXPECT_EQ(readMovieResource(MemorySource(bytes), movie), cut < 8 ? noMovieFound : badPublicMovieAtom);
    EXPECT_EQ(parse(bytes), badPublicMovieAtom);
    // With the sizes of the atoms around the cut made to agree with it, which
    // leaves a valid movie only when nothing but optional trailing bytes went.
    std::vector<uint8_t> shrunk = whole;
    shrinkAround(shrunk, 0, shrunk.size(), cut);
    shrunk.resize(cut);
    const OSErr error = parse(shrunk);
    EXPECT_TRUE(error == noErr || error == badPublicMovieAtom) << error;
  }
}

}  // namespace
