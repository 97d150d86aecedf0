// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/atom_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/fourcc.h"
#include "quicktime/file/sample_table_atoms.h"
#include "tests/support/atom_bytes.h"

namespace {

// Feeds hand-written atom bytes to the reader and checks the bytes the writer produces. A reader
// moves through a buffer with bounds checks, and readChild hands out a second reader limited to
// one atom, while readAtom fills a whole structure. The writer goes the other way: beginAtom
// returns a mark, the content follows, and endAtom with that mark completes the size, inner atoms
// before outer ones. A counting writer takes the same calls but keeps no bytes. Failures come back
// as false.
TEST(AtomReader, ReadsATable) {
  const uint8_t kStts[] = {
      0x00, 0x00, 0x00, 0x20, 's',  't',  't',  's',   // size 32, type
      0x00, 0x00, 0x00, 0x00,                          // version 0, flags 0
      0x00, 0x00, 0x00, 0x02,                          // two entries
      0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0xE8,  // 5 samples of 1000
      0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,  // 1 sample of 2^32 - 1
  };
  TimeToSampleAtom stts;
  ASSERT_TRUE(readAtom(kStts, sizeof kStts, stts));
  ASSERT_EQ(stts.entries.size(), 2u);
  EXPECT_EQ(stts.entries[0].sampleCount, 5u);
  EXPECT_EQ(stts.entries[0].sampleDuration, 1000u);
  // The duration has to stay unsigned: read as a signed 32-bit value it would be -1.
  EXPECT_EQ(stts.entries[1].sampleDuration, 0xFFFFFFFFu);
}

TEST(AtomReader, ReadsBigEndianFieldsAndStopsAtTheEnd) {
  const uint8_t kBytes[] = {
      0xFF, 0xFE,                                      // s16 -2
      0x01, 0x02, 0x03,                                // u24
      0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // s64, the lowest bit and the sign bit
  };
  AtomReader reader(kBytes, sizeof kBytes);
  int16_t s16 = 0;
  uint32_t u24 = 0;
  int64_t s64 = 0;
  // The reads must run in this order, as each one starts where the last stopped. Together they use
  // 2 + 3 + 8 = 13 bytes, the whole buffer, so the reads after them have nothing left.
  ASSERT_TRUE(reader.s16(s16) && reader.u24(u24) && reader.s64(s64));
  EXPECT_EQ(s16, -2);
  EXPECT_EQ(u24, 0x010203u);
  EXPECT_EQ(s64, INT64_MIN + 1);
  uint8_t u8 = 0;
  EXPECT_FALSE(reader.u8(u8));
  EXPECT_FALSE(reader.skip(1));
}

// One size field and the expected verdict. In refused cases size and headerSize are 0 and are not
// compared.
struct HeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool topLevel;  // read at the top of the buffer, where size 0 is allowed
  bool valid;
  uint64_t size;
  uint32_t headerSize;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class AtomHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(AtomHeaderTest, ChecksTheSize) {
  const HeaderCase& c = GetParam();
  AtomHeader header;
  // The second argument is the number of bytes at hand for the header, at most 16 (size, type and
  // 64-bit size); the third is how many bytes the atom may span. Passing fewer than 16 for short
  // buffers keeps the parser inside the vector.
  const bool valid = parseAtomHeader(c.bytes.data(), c.bytes.size() < 16 ? c.bytes.size() : 16, c.bytes.size(),
                                     c.topLevel, header);
  ASSERT_EQ(valid, c.valid);
  EXPECT_EQ(header.type, fourcc("free"));  // known even when the size is refused
  if (c.valid) {
    EXPECT_EQ(header.size, c.size);
    EXPECT_EQ(header.headerSize, c.headerSize);
  }
}

// Builds a 'free' atom from its size bytes. The type goes in after the first four, so with twelve
// size bytes the last eight land behind the type, where a 64-bit size belongs. The payload is
// zeros: twelve size bytes and a payload of 4 make 12 + 4 + 4 = 20 bytes.
std::vector<uint8_t> header(std::vector<uint8_t> size, size_t payload) {
  std::vector<uint8_t> bytes = std::move(size);
  bytes.insert(bytes.begin() + 4, {'f', 'r', 'e', 'e'});
  bytes.resize(bytes.size() + payload);
  return bytes;
}

// LargeBeyondTheBytesLeft has 20 in its low 32 bits, the true length of the buffer, so a check
// that dropped the high half would accept it. GoogleTest allows only letters, digits and
// underscores in the names the last argument returns.
INSTANTIATE_TEST_SUITE_P(
    Sizes, AtomHeaderTest,
    testing::Values(
        HeaderCase{"EightBytes", header({0, 0, 0, 8}, 0), false, true, 8, 8},
        HeaderCase{"PayloadOf4", header({0, 0, 0, 12}, 4), false, true, 12, 8},
        HeaderCase{"BelowTheHeader", header({0, 0, 0, 7}, 4), false, false, 0, 0},
        HeaderCase{"BeyondTheBytesLeft", header({0, 0, 0, 13}, 4), false, false, 0, 0},
        // size 1, then a 64-bit size
        HeaderCase{"Large", header({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20}, 4), false, true, 20, 16},
        HeaderCase{"LargeBelowItsHeader", header({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 15}, 4), false, false, 0, 0},
        HeaderCase{"LargeBeyondTheBytesLeft", header({0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0, 0, 20}, 4), false, false, 0, 0},
        HeaderCase{"LargeWithoutItsSize", header({0, 0, 0, 1}, 4), false, false, 0, 0},
        HeaderCase{"ZeroRunsToTheEndAtTopLevel", header({0, 0, 0, 0}, 5), true, true, 13, 8},
        HeaderCase{"ZeroInsideAContainer", header({0, 0, 0, 0}, 5), false, false, 0, 0}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(AtomReader, ChildCannotReadPastItsOwnEnd) {
  const uint8_t kBytes[] = {
      0x00, 0x00, 0x00, 0x0C, 'a', 'b', 'c', 'd',  // size 12, type 'abcd'
      0x00, 0x00, 0x00, 0x01,                      // its payload
      0x00, 0x00, 0x00, 0x02,                      // the bytes of the next sibling
  };
  AtomReader whole(kBytes, sizeof kBytes);
  AtomHeader header;
  AtomReader child;
  ASSERT_TRUE(whole.readChild(header, child));
  EXPECT_EQ(header.type, fourcc("abcd"));
  // The parent steps over the whole child at once, 8 bytes of header and 4 of payload, however
  // little of the child is read afterwards.
  EXPECT_EQ(whole.position(), 12u);
  uint32_t value = 0;
  ASSERT_TRUE(child.u32(value));
  EXPECT_EQ(value, 1u);
  uint8_t past = 0;
  EXPECT_FALSE(child.u8(past));
}

TEST(AtomReader, HasEntriesDoesNotOverflow) {
  const uint8_t kBytes[8] = {};
  const AtomReader reader(kBytes, sizeof kBytes);
  EXPECT_TRUE(reader.hasEntries(2, 4));
  EXPECT_FALSE(reader.hasEntries(3, 4));
  // 0x40000002 * 4 is 8 when cut to 32 bits.
  EXPECT_FALSE(reader.hasEntries(0x40000002u, 4));
  // The product is 2^64 - 2^33 + 1, whose low 32 bits are 1, so a 32-bit product would seem to
  // fit.
  EXPECT_FALSE(reader.hasEntries(0xFFFFFFFFu, 0xFFFFFFFFu));
}

// `levels` containers of type 'nest', each holding the next, the last empty.
std::vector<uint8_t> nested(int levels) {
  std::vector<uint8_t> bytes;
  // Works from the inside out: the first pass makes the empty innermost atom, and each later pass
  // wraps what exists so far.
  for (int i = 0; i < levels; ++i)
    bytes = testatoms::makeAtom("nest", bytes);
  return bytes;
}

// Opens `levels` nested containers.
bool openNested(const std::vector<uint8_t>& bytes, int levels) {
  AtomReader reader(bytes.data(), bytes.size());
  for (int i = 0; i < levels; ++i) {
    AtomHeader header;
    AtomReader child;
    RCHECK(reader.readChild(header, child));
    // The reader is all that passes from one level to the next, so the depth that readChild limits
    // has to travel with it.
    reader = child;
  }
  return true;
}

TEST(AtomReader, LimitsTheNestingDepth) {
  // Both buffers are well formed, so the second fails only because it is one level too deep.
  EXPECT_TRUE(openNested(nested(kMaxAtomDepth), kMaxAtomDepth));
  EXPECT_FALSE(openNested(nested(kMaxAtomDepth + 1), kMaxAtomDepth + 1));
}

TEST(AtomBuffer, SkipsUnknownChildrenAndSpareBytes) {
  const uint8_t kStbl[] = {
      0x00, 0x00, 0x00, 0x2D, 's',  't',  'b',  'l',  // size 45, type
      0x00, 0x00, 0x00, 0x0A, 'j',  'u',  'n',  'k',  // an unknown child, size 10
      0xAB, 0xCD,                                     // its payload
      0x00, 0x00, 0x00, 0x14, 's',  't',  's',  'z',  // size 20, type
      0x00, 0x00, 0x00, 0x00,                         // version 0, flags 0
      0x00, 0x00, 0x00, 0x10,                         // every sample has 16 bytes
      0x00, 0x00, 0x00, 0x03,                         // 3 samples
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // 7 spare bytes: too few for an atom
  };
  SampleTableAtom stbl;
  ASSERT_TRUE(readAtom(kStbl, sizeof kStbl, stbl));
  // A common size other than 0 means that no table of sizes follows, which is why this atom ends
  // after its count, at 20 bytes.
  EXPECT_EQ(stbl.sampleSize.sampleSize, 16u);
  EXPECT_EQ(stbl.sampleSize.sampleCount, 3u);
  EXPECT_TRUE(stbl.timeToSample.entries.empty());  // absent: read as empty
  EXPECT_FALSE(stbl.chunkOffset.has_value());
}

TEST(AtomWriter, FillsInSizes) {
  AtomWriter writer;
  const size_t outer = writer.beginAtom(fourcc("moov"));
  const size_t inner = writer.beginAtom(fourcc("free"));
  writer.u24(0xABCDEF);
  // The inner atom closes first: 8 + 3 = 11 bytes. The outer size then covers it whole: 8 + 11 =
  // 19.
  ASSERT_TRUE(writer.endAtom(inner));
  ASSERT_TRUE(writer.endAtom(outer));
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x00, 0x13, 'm', 'o', 'o', 'v',  // size 19
      0x00, 0x00, 0x00, 0x0B, 'f', 'r', 'e', 'e',  // size 11
      0xAB, 0xCD, 0xEF,                            // the u24
  };
  EXPECT_EQ(writer.data(), expected);
}

TEST(AtomWriter, ACountingWriterCountsWhatItWouldWriteAndRefusesWhatItWouldRefuse) {
  AtomWriter counter{AtomWriter::Counting()};
  const size_t outer = counter.beginAtom(fourcc("moov"));
  counter.u8(1);
  counter.u16(2);
  counter.u24(3);
  counter.u32(4);
  counter.u64(5);
  const uint8_t some[3] = {};
  counter.bytes(some, sizeof some);
  ASSERT_TRUE(counter.endAtom(outer));
  EXPECT_EQ(counter.size(), 8u + 1 + 2 + 3 + 4 + 8 + 3);
  EXPECT_TRUE(counter.data().empty());

  // The largest atom a 32-bit size holds, and one byte more, counted without the memory they would take.
  AtomWriter large{AtomWriter::Counting()};
  const size_t whole = large.beginAtom(fourcc("mdat"));
  // With the 8-byte header this makes exactly 0xFFFFFFFF bytes.
  large.zeros(size_t(UINT32_MAX) - 8);
  EXPECT_TRUE(large.endAtom(whole));
  if (sizeof(size_t) > 4) {  // a 32-bit process cannot hold more bytes than that anyway
    large.u8(0);
    // The size would now be 2^32, which becomes 0 when cut to 32 bits. The same mark is used
    // again, as it still names the start of the atom.
    EXPECT_FALSE(large.endAtom(whole));
  }
}

}  // namespace
