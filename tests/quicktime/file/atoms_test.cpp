// SPDX-License-Identifier: LGPL-2.1-or-later
// Every atom type: filled with values unlike the defaults, written, read back
// and written again, which must give the same bytes, of the size a counting
// writer gives; and handler names in their three forms.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/movie_atoms.h"
#include "tests/support/atom_bytes.h"

namespace {

using testatoms::written;

// Small builder functions fill single atoms, and larger ones combine them into sample tables,
// tracks and a whole movie. The round-trip templates take any of these and compare bytes, not
// fields, so the atom types need no equality operator. Sample entry bodies go through their own
// pair of helpers, which attach an AtomBuffer to a writer or reader directly. A refused write
// shows up as an empty vector, which the round trips reject and the refusal tests expect.
template <typename T>
void expectRoundTrip(const T& atom) {
  const std::vector<uint8_t> bytes = written(atom);
  ASSERT_FALSE(bytes.empty());
  T counted = atom;
  EXPECT_EQ(atomSize(counted), std::optional<uint64_t>(bytes.size()));
  T back;
  ASSERT_TRUE(readAtom(bytes.data(), bytes.size(), back));
  // A field lost in reading would come back with its default and change these bytes, which is why
  // the builders avoid default values.
  EXPECT_EQ(written(back), bytes);
}

// Sample entry bodies have no header of their own.
template <typename T>
bool writeBody(T body, AtomWriter& writer) {
  // One readWrite serves both directions: a buffer made from a writer makes it write, one made
  // from a reader makes it fill the fields. It runs on a copy here, so the caller's const object
  // stays untouched.
  AtomBuffer buf(writer);
  return body.readWrite(buf);
}

template <typename T>
std::vector<uint8_t> writtenBody(const T& body) {
  AtomWriter writer;
  // An empty vector stands for a refused write, so a body that wrote no bytes at all would look
  // the same.
  return writeBody(body, writer) ? writer.take() : std::vector<uint8_t>();
}

template <typename T>
void expectBodyRoundTrip(const T& body) {
  const std::vector<uint8_t> bytes = writtenBody(body);
  ASSERT_FALSE(bytes.empty());
  AtomWriter counter{AtomWriter::Counting()};
  ASSERT_TRUE(writeBody(body, counter));
  EXPECT_EQ(counter.size(), bytes.size());
  AtomReader reader(bytes.data(), bytes.size());
  AtomBuffer buf(reader);
  T back;
  ASSERT_TRUE(back.readWrite(buf));
  EXPECT_EQ(writtenBody(back), bytes);
}

// Version 1 stores the times and the duration in 64 bits, version 0 in 32. The values for version
// 1 need the wider fields: 0x1'0000'0001 cut to 32 bits would come back as 1.
MovieHeaderAtom movieHeader(uint8_t version) {
  MovieHeaderAtom mvhd;
  mvhd.version = version;
  mvhd.flags = 0x010203;
  mvhd.creationTime = version == 1 ? 0x1'0000'0001 : 11;
  mvhd.modificationTime = 12;
  mvhd.timeScale = 90000;
  mvhd.duration = version == 1 ? 0x2'0000'0000 : 13;
  // Negative on purpose, to check that signs survive: -2.0 as 16.16 fixed point here, and -0.5 as
  // 8.8 in the volume below.
  mvhd.preferredRate = -0x00020000;
  mvhd.preferredVolume = -0x80;
  mvhd.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  mvhd.previewTime = -1;
  mvhd.previewDuration = 2;
  mvhd.posterTime = 3;
  mvhd.selectionTime = 4;
  mvhd.selectionDuration = 5;
  mvhd.currentTime = 6;
  mvhd.nextTrackId = 7;
  return mvhd;
}

TrackHeaderAtom trackHeader(uint8_t version) {
  TrackHeaderAtom tkhd;
  tkhd.version = version;
  tkhd.flags = TrackHeaderAtom::kInMovie | TrackHeaderAtom::kInPoster;
  tkhd.creationTime = 21;
  tkhd.modificationTime = version == 1 ? 0xFFFF'FFFF'FFFF : 22;
  tkhd.trackId = 23;
  tkhd.duration = version == 1 ? 0x1'2345'6789 : 24;
  tkhd.layer = -1;
  tkhd.alternateGroup = 2;
  tkhd.volume = 0x0100;
  // A quarter turn with an offset. The first entries are 16.16 fixed point, where 0x00010000 is
  // 1.0, but the last is 2.30, where 1.0 is 0x40000000.
  tkhd.matrix = {0, 0x00010000, 0, -0x00010000, 0, 0, 100, 200, 0x40000000};
  tkhd.width = 160 << 16;
  tkhd.height = 120 << 16;
  return tkhd;
}

EditListAtom editList(uint8_t version) {
  EditListAtom elst;
  elst.version = version;
  // The media time of -1 marks an empty edit. The second duration is 2^32 in version 1, the first
  // value that 32 bits cannot hold.
  elst.entries = {{500, -1, 0x00010000}, {version == 1 ? 0x1'0000'0000u : 1000u, 42, 0}};
  return elst;
}

MediaHeaderAtom mediaHeader(uint8_t version) {
  MediaHeaderAtom mdhd;
  mdhd.version = version;
  mdhd.creationTime = 31;
  mdhd.modificationTime = 32;
  mdhd.timeScale = 44100;
  mdhd.duration = version == 1 ? 0x7'0000'0000 : 44100;
  // Three letters of five bits each, counted from 0x60: 'u' is 21, 'n' 14 and 'd' 4, and 21 * 1024
  // + 14 * 32 + 4 = 0x55C4.
  mdhd.language = 0x55C4;  // "und"
  mdhd.quality = 0x0102;
  return mdhd;
}

HandlerAtom handler(FourCharCode type, FourCharCode subtype, const char* name) {
  HandlerAtom hdlr;
  hdlr.flags = 1;
  hdlr.componentType = type;
  hdlr.componentSubtype = subtype;
  hdlr.manufacturer = fourcc("appl");
  hdlr.componentFlags = 0x40000000;
  hdlr.componentFlagsMask = 0x00010000;
  hdlr.name = name;
  return hdlr;
}

SampleDescriptionAtom sampleDescription() {
  SampleDescriptionAtom stsd;
  // The second entry has no data after its fixed fields, the shortest form an entry can take.
  stsd.entries = {{fourcc("jpeg"), 1, {1, 2, 3, 4, 5}}, {fourcc("avc1"), 2, {}}};
  return stsd;
}

// Sets one of the two chunk offset tables and leaves the other absent. The 64-bit table gets an
// offset of 2^32, the 32-bit one its largest value.
SampleTableAtom sampleTable(bool largeOffsets) {
  SampleTableAtom stbl;
  stbl.sampleDescription = sampleDescription();
  stbl.timeToSample.entries = {{10, 100}, {1, 0xFFFFFFFF}};
  stbl.compositionOffset = CompositionOffsetAtom();
  stbl.compositionOffset->entries = {{2, -200}, {3, 400}};
  stbl.syncSample = SyncSampleAtom();
  stbl.syncSample->sampleNumbers = {1, 5, 9};
  stbl.sampleToChunk.entries = {{1, 4, 1}, {3, 2, 2}};
  // Has to equal the number of entrySizes below, or the write is refused.
  stbl.sampleSize.sampleCount = 3;
  stbl.sampleSize.entrySizes = {100, 0, 0xFFFFFFFF};
  if (largeOffsets) {
    stbl.chunkLargeOffset = ChunkLargeOffsetAtom();
    stbl.chunkLargeOffset->offsets = {0x1'0000'0000, 8};
  } else {
    stbl.chunkOffset = ChunkOffsetAtom();
    stbl.chunkOffset->offsets = {48, 0xFFFFFFFF};
  }
  return stbl;
}

DataInformationAtom dataInformation() {
  DataInformationAtom dinf;
  // The first entry keeps its defaults; the second carries data, a URL with its terminator.
  dinf.dataReference.entries = {DataReferenceEntry{}, {fourcc("url "), 0, 0, {'a', '\0'}}};
  return dinf;
}

UserDataAtom userData() {
  UserDataAtom udta;
  // The second item holds international text: a 16-bit length of 2, a 16-bit language of 0, then
  // the two letters. Its type is given as a number because the first byte must be the single byte
  // 0xA9.
  udta.items = {{fourcc("name"), {'M', 'v'}}, {0xA96E616D /* ©nam */, {0, 2, 0, 0, 'h', 'i'}}, {fourcc("none"), {}}};
  return udta;
}

TrackAtom videoTrack() {
  TrackAtom trak;
  trak.header = trackHeader(0);
  // Optional parts have to be created before their fields are set through ->, here and for the
  // media and its information below.
  trak.edits = EditAtom();
  trak.edits->editList = editList(0);
  trak.media = MediaAtom();
  trak.media->header = mediaHeader(0);
  trak.media->handler = handler(fourcc("mhlr"), fourcc("vide"), "VideoHandler");
  trak.media->information = MediaInformationAtom();
  // Refers to the object inside the optional, so information must not be assigned again while minf
  // is in use.
  MediaInformationAtom& minf = *trak.media->information;
  minf.videoHeader = VideoMediaHeaderAtom();
  minf.videoHeader->graphicsMode = 0x40;
  minf.videoHeader->opcolor[1] = 0x8000;
  minf.dataHandler = handler(fourcc("dhlr"), fourcc("alis"), "");
  minf.dataInformation = dataInformation();
  minf.sampleTable = sampleTable(false);
  trak.userData = userData();
  return trak;
}

// Complements the video track: version 1 headers, 64-bit chunk offsets, and no edits, handlers or
// user data, so absent parts are tested too.
TrackAtom soundTrack() {
  TrackAtom trak;
  trak.header = trackHeader(1);
  trak.media = MediaAtom();
  trak.media->header = mediaHeader(1);
  trak.media->information = MediaInformationAtom();
  trak.media->information->soundHeader = SoundMediaHeaderAtom();
  trak.media->information->soundHeader->balance = -0x80;
  trak.media->information->sampleTable = sampleTable(true);
  return trak;
}

MovieAtom movie() {
  MovieAtom moov;
  moov.header = movieHeader(0);
  // The default track at the end has no media, which checks that a header alone is enough.
  moov.tracks = {videoTrack(), soundTrack(), TrackAtom()};
  moov.userData = userData();
  return moov;
}

TEST(Atoms, HeadersOfBothVersions) {
  for (uint8_t version : {0, 1}) {
    SCOPED_TRACE(int(version));
    expectRoundTrip(movieHeader(version));
    expectRoundTrip(trackHeader(version));
    expectRoundTrip(mediaHeader(version));
    expectRoundTrip(editList(version));
  }
  // Each version 1 header is 12 bytes longer, since creation time, modification time and duration
  // grow from 4 to 8 bytes each.
  EXPECT_EQ(written(movieHeader(0)).size(), 108u);
  EXPECT_EQ(written(movieHeader(1)).size(), 120u);
  EXPECT_EQ(written(trackHeader(0)).size(), 92u);
  EXPECT_EQ(written(trackHeader(1)).size(), 104u);
  EXPECT_EQ(written(mediaHeader(0)).size(), 32u);
  EXPECT_EQ(written(mediaHeader(1)).size(), 44u);
}

TEST(Atoms, EditListMediaTimeIsSigned) {
  for (uint8_t version : {0, 1}) {
    const std::vector<uint8_t> bytes = written(editList(version));
    EditListAtom back;
    ASSERT_TRUE(readAtom(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.entries.size(), 2u);
    // In version 0 the field is 32 bits wide, so 0xFFFFFFFF has to be sign-extended to -1 and not
    // read as 4294967295.
    EXPECT_EQ(back.entries[0].mediaTime, -1);
    EXPECT_EQ(back.entries[1].mediaTime, 42);
  }
}

TEST(Atoms, MediaAtoms) {
  expectRoundTrip(handler(fourcc("mhlr"), fourcc("soun"), "SoundHandler"));
  expectRoundTrip(handler(fourcc("dhlr"), fourcc("url "), ""));
  expectRoundTrip(VideoMediaHeaderAtom());
  expectRoundTrip(SoundMediaHeaderAtom());
  expectRoundTrip(dataInformation());
  expectRoundTrip(videoTrack().media.value());
}

TEST(Atoms, SampleTables) {
  expectRoundTrip(sampleDescription());
  expectRoundTrip(sampleTable(false));
  expectRoundTrip(sampleTable(true));
  expectRoundTrip(SampleTableAtom());  // every table empty
  SampleSizeAtom constant;
  constant.sampleSize = 4;
  constant.sampleCount = 0xFFFFFFFF;  // no table behind it
  expectRoundTrip(constant);
  // Size and type, version and flags, the common size and the count: 8 + 4 + 4 + 4 bytes, whatever
  // the count says.
  EXPECT_EQ(written(constant).size(), 20u);
}

TEST(Atoms, WholeMovie) {
  expectRoundTrip(userData());
  expectRoundTrip(videoTrack());
  expectRoundTrip(movie());
}

TEST(Atoms, AUserDataItemThatDoesNotFitEndsTheList) {
  // 'udta' at 0: 'name' at 8 (10 bytes), '©nam' at 18 (14 bytes), 'none' at 32 (8 bytes), 40 in all.
  const UserDataAtom whole = userData();
  // The list ends at 40. A size of 23 at offset 18 reaches 41, and so does a size of 9 at 32.
  const struct {
    const char* name;
    size_t item;  // the offset of the item changed
    uint32_t size;
    size_t kept;  // the items read before it
  } kCases[] = {
      {"the first item runs far past the list", 8, 200, 0},
      {"the second runs one byte past", 18, 23, 1},
      {"the last runs one byte past", 32, 9, 2},
      {"the second is shorter than its header", 18, 4, 1},
      {"the first has the size of a 64-bit header", 8, 1, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = written(whole);
    testatoms::putU32(bytes, c.item, c.size);
    UserDataAtom back;
    // Reading still succeeds: a bad item costs itself and the items after it, not the whole atom.
    ASSERT_TRUE(readAtom(bytes.data(), bytes.size(), back));
    UserDataAtom expected;
    expected.items.assign(whole.items.begin(), whole.items.begin() + std::ptrdiff_t(c.kept));
    EXPECT_EQ(written(back), written(expected));
  }
}

TEST(Atoms, SampleEntryBodies) {
  const VideoSampleEntry video = testatoms::videoFieldsUnlikeDefaults();
  expectBodyRoundTrip(video);
  EXPECT_EQ(writtenBody(video).size(), 70u + 10);

  SoundSampleEntry sound = testatoms::soundFieldsUnlikeDefaults();
  // Where each version's fields end, from the entry start (16 bytes before the body).
  const std::pair<uint16_t, size_t> kEnds[] = {{0, 36}, {1, 52}, {2, 80}};
  for (const auto& [version, end] : kEnds) {
    SCOPED_TRACE(version);
    sound.version = version;
    expectBodyRoundTrip(sound);
    // The ends count from the entry start, so its 16 bytes come off, and 8 more bytes follow the
    // fields: version 1 gives 52 - 16 + 8 = 44.
    EXPECT_EQ(writtenBody(sound).size(), end - 16 + 8);
  }
}

TEST(Atoms, WritingRefusesWhatTheFieldsCannotHold) {
  MovieHeaderAtom mvhd = movieHeader(0);
  mvhd.duration = 0x1'0000'0000;  // needs version 1
  EXPECT_TRUE(written(mvhd).empty());
  EXPECT_FALSE(atomSize(mvhd));  // counting refuses it as writing does
  EditListAtom elst = editList(0);
  // This is -2^32, which would turn into 0 if it were cut to 32 bits.
  elst.entries[0].mediaTime = INT64_C(-0x1'0000'0000);
  EXPECT_TRUE(written(elst).empty());
  TimeToSampleAtom stts;
  // Flags share a 32-bit word with the version byte above them, so this bit would spill over and
  // change version 0 to 1.
  stts.flags = 0x1000000;  // 25 bits
  EXPECT_TRUE(written(stts).empty());
  SampleSizeAtom stsz;
  stsz.sampleCount = 2;  // but one size in the table
  stsz.entrySizes = {7};
  EXPECT_TRUE(written(stsz).empty());
  SoundSampleEntry sound;
  sound.version = 2;
  sound.sizeOfStructOnly = 71;  // inside its own fields
  EXPECT_TRUE(writtenBody(sound).empty());
}

struct NameCase {
  const char* form;
  std::vector<uint8_t> stored;
  std::string name;
};

TEST(HandlerName, ReadsEveryForm) {
  // The first byte separates the forms. In the length-prefixed rows it is a count that the bytes
  // after it can satisfy; 'S' is 83 with only 12 bytes behind it, and 'a' is 97 with 2, so neither
  // can be a count.
  const NameCase kCases[] = {
      {"length-prefixed", {12, 'V', 'i', 'd', 'e', 'o', 'H', 'a', 'n', 'd', 'l', 'e', 'r'}, "VideoHandler"},
      {"length-prefixed, zero padded", {2, 'H', 'i', 0, 0}, "Hi"},
      {"empty length-prefixed", {0}, ""},
      {"C string", {'S', 'o', 'u', 'n', 'd', 'H', 'a', 'n', 'd', 'l', 'e', 'r', 0}, "SoundHandler"},
      {"C string without its terminator", {'a', 'b', 'c'}, "abc"},
      {"absent", {}, ""},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.form);
    const std::vector<uint8_t> bytes = testatoms::makeAtom(
        "hdlr", testatoms::concat({std::vector<uint8_t>(4 + 20, 0), c.stored}));  // version, flags, 5 fields
    HandlerAtom hdlr;
    ASSERT_TRUE(readAtom(bytes.data(), bytes.size(), hdlr));
    EXPECT_EQ(hdlr.name, c.name);
  }
}

}  // namespace
