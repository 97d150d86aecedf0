// SPDX-License-Identifier: LGPL-2.1-or-later
// GetMediaSampleDescription for video, sound and other media, the records it
// hands out and AddMediaSample takes against the stored entries, and the
// extensions of a sound description.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_description.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/sound/sound_description.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_movie.h"

namespace {

// The description handle of media 1 of a one-track movie.
std::vector<uint8_t> descriptionOf(const TrackLayout& track, OSErr& error) {
  testmovie::Movie layout;
  layout.tracks = {track};
  OpenMovie open(testmovie::write("description.mov", layout));
  EXPECT_TRUE(open.opened());
  // Starts empty because the call sizes the handle to the description. The bytes are copied out
  // before UniqueHandle disposes of it.
  qt::UniqueHandle handle(NewHandle(0));
  GetMediaSampleDescription(open.media(1), 1, reinterpret_cast<SampleDescriptionHandle>(handle.get()));
  error = GetMoviesError();
  return std::vector<uint8_t>(*handle, *handle + GetHandleSize(handle.get()));
}

// Copies the fixed fields out of the bytes. If there are too few, the expectation fails, but only
// what is there is copied and the remaining fields stay zero, so the caller can still compare
// them.
template <class Record>
Record recordIn(const std::vector<uint8_t>& bytes) {
  Record record{};
  EXPECT_GE(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

// A complete atom: a big-endian size that counts itself, the type, and two payload bytes, 4 + 4 +
// 2 = 10.
const std::vector<uint8_t> kField = {0, 0, 0, 10, 'f', 'i', 'e', 'l', 1, 0};
// The payload of a 'wave' atom without its header: three atoms of 12, 10 and 8 bytes, 30 in all.
// makeAtom puts the header in front, which makes 38.
const std::vector<uint8_t> kWave = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'n', '2', '4',  //
                                    0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1,                //
                                    0, 0, 0, 8,  0,   0,   0,   0};
TEST(SampleDescriptionTest, VideoComesAsAnImageDescriptionThenItsExtensions) {
  TrackLayout track = testmovie::video(600, 1, 20, 190, 240, "Animation");
  VideoSampleEntry fields;
  fields.width = 190;
  fields.height = 240;
  fields.compressorName = "Animation";
  fields.depth = 32;
  fields.extensions = kField;
  // Over an AtomWriter, readWrite serialises the fields, and take hands the bytes over as the body
  // of the stored entry.
  AtomWriter writer;
  AtomBuffer buf(writer);
  ASSERT_TRUE(fields.readWrite(buf));
  // Replaces the description that testmovie::video supplied, so index 1 finds this entry.
  track.descriptions = {{fourcc("rle "), 1, writer.take()}};
  OSErr error = noErr;
  const std::vector<uint8_t> bytes = descriptionOf(track, error);
  ASSERT_EQ(error, noErr);
  const ImageDescription d = recordIn<ImageDescription>(bytes);
  // The size counts the extensions as well, 86 + 10 = 96, and must equal the size of the handle.
  EXPECT_EQ(d.idSize, int32_t(86 + kField.size()));
  EXPECT_EQ(bytes.size(), size_t(d.idSize));
  EXPECT_EQ(d.cType, fourcc("rle "));
  EXPECT_EQ(d.dataRefIndex, 1);
  EXPECT_EQ(d.width, 190);
  EXPECT_EQ(d.height, 240);
  // 72.0 in 16.16 fixed point, as 0x48 is 72. The entry above does not set it, so this is the
  // field's default.
  EXPECT_EQ(d.hRes, 0x00480000);
  EXPECT_EQ(d.depth, 32);
  EXPECT_EQ(d.clutID, -1);
  // The name is a Pascal string: byte 0 holds the length, 9 here, and the text starts at byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.name + 1), d.name[0]), "Animation");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 86, bytes.end()), kField);
}

TEST(SampleDescriptionTest, SoundComesInItsStoredVersion) {
  SoundSampleEntry v1 = testmovie::version1Fields(3);
  // Two channels of 3 bytes each make a frame of 6.
  v1.bytesPerFrame = 6;
  v1.bytesPerSample = 2;
  v1.extensions = testatoms::makeAtom("wave", kWave);
  OSErr error = noErr;
  std::vector<uint8_t> bytes =
      descriptionOf(testmovie::sound(44100, 10, testmovie::soundDescription(fourcc("in24"), v1)), error);
  ASSERT_EQ(error, noErr);
  const SoundDescriptionV1 d1 = recordIn<SoundDescriptionV1>(bytes);
  // The version 1 fields take 52 bytes and the 'wave' atom 38, so the size is 90.
  EXPECT_EQ(d1.desc.descSize, int32_t(52 + v1.extensions.size()));
  EXPECT_EQ(d1.desc.dataFormat, fourcc("in24"));
  EXPECT_EQ(d1.desc.version, 1);
  EXPECT_EQ(d1.desc.numChannels, 2);
  // An unsigned 16.16 value: 44100 << 16 is more than a signed 32-bit integer holds.
  EXPECT_EQ(d1.desc.sampleRate, 44100u << 16);
  EXPECT_EQ(d1.bytesPerFrame, 6u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 52, bytes.end()), v1.extensions);

  SoundSampleEntry v2 = testmovie::version2Fields(96000, 2, 24);
  // The record's own fields take 72 bytes, so the padding has to go and sizeOfStructOnly has to
  // become 72. If it stayed at 80, a reader would look for the extensions 8 bytes too far on.
  v2.sizeOfStructOnly = 80;  // eight bytes of padding before the extensions
  v2.extensions = kField;
  bytes = descriptionOf(testmovie::sound(96000, 10, testmovie::soundDescription(fourcc("lpcm"), v2)),
                                            error);
  ASSERT_EQ(error, noErr);
  const SoundDescriptionV2 d2 = recordIn<SoundDescriptionV2>(bytes);
  EXPECT_EQ(d2.descSize, int32_t(72 + kField.size()));
  EXPECT_EQ(d2.always3, 3);
  EXPECT_EQ(d2.sizeOfStructOnly, 72u);
  // Version 2 has the rate as a double; 96000 is beyond the 65535 that the integer part of a 16.16
  // rate can hold.
  EXPECT_EQ(d2.audioSampleRate, 96000.0);
  EXPECT_EQ(d2.numAudioChannels, 2u);
  EXPECT_EQ(d2.constBitsPerChannel, 24u);
  EXPECT_EQ(d2.always7F000000, 0x7F000000);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 72, bytes.end()), kField);
}

TEST(SampleDescriptionTest, OtherMediaGetTheCommonFieldsAndTheStoredBytes) {
  OSErr error = noErr;
  const std::vector<uint8_t> bytes = descriptionOf(testmovie::timecode(600, 100), error);
  ASSERT_EQ(error, noErr);
  const SampleDescription d = recordIn<SampleDescription>(bytes);
  // 16 bytes of size, format, reserved and data reference fields, then the 18 bytes of the
  // timecode entry's body.
  EXPECT_EQ(d.descSize, 16 + 18);
  EXPECT_EQ(d.dataFormat, fourcc("tmcd"));
  EXPECT_EQ(bytes.size(), size_t(d.descSize));
}

TEST(SampleDescriptionTest, BadRequestsAndShortDescriptionsFail) {
  TrackLayout shortSound = testmovie::sound(44100, 10, {fourcc("twos"), 1, std::vector<uint8_t>(10, 0)});
  TrackLayout shortVideo = testmovie::video(600, 1, 20);
  // 40 bytes end before the fixed video fields do. Sound and video bodies that are too short each
  // have their own error code.
  shortVideo.descriptions[0].body.resize(40);
  OSErr error = noErr;
  descriptionOf(shortSound, error);
  EXPECT_EQ(error, invalidSampleDescription);
  descriptionOf(shortVideo, error);
  EXPECT_EQ(error, badImageDescription);

  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 1, 20)};
  OpenMovie open(testmovie::write("requests.mov", layout));
  ASSERT_TRUE(open.opened());
  qt::UniqueHandle handle(NewHandle(0));
  const auto description = reinterpret_cast<SampleDescriptionHandle>(handle.get());
  // Indexes start at 1 and this media has one description, so 0 and 2 lie just outside on either
  // side.
  for (const long index : {0L, 2L}) {
    GetMediaSampleDescription(open.media(1), index, description);
    EXPECT_EQ(GetMoviesError(), invalidSampleDescIndex) << index;
  }
  GetMediaSampleDescription(nullptr, 1, description);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
  // The handle is shared by the refused calls above, and none of them may have grown it.
  EXPECT_EQ(GetHandleSize(handle.get()), 0);
}

// Takes the record's memory as it stands, so comparing with it also holds a record to the host's
// byte order and field layout.
template <class Record>
std::vector<uint8_t> bytesOf(const Record& record) {
  const auto* first = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(first, first + sizeof record);
}

// The record of `entry` as `mediaType`'s, which must be `fixed` then the
// entry's extensions; and the entry that record gives back, whose body must be `stored`.
void expectRecordAndBack(FourCharCode mediaType, const SampleDescriptionEntry& entry, const std::vector<uint8_t>& fixed,
                         const std::vector<uint8_t>& extensions, const std::vector<uint8_t>& stored) {
  std::vector<uint8_t> record;
  // A failed ASSERT leaves only this helper, so a test that calls it in a loop goes on to its next
  // version.
  ASSERT_EQ(qt::descriptionRecord(mediaType, entry, record), noErr);
  EXPECT_EQ(record, testatoms::concat({fixed, extensions}));
  SampleDescriptionEntry back;
  // The entry is rebuilt from the record's bytes alone, so a field lost on the way out shows up as
  // a difference in the body.
  ASSERT_EQ(qt::descriptionEntry(mediaType, record.data(), record.size(), back), noErr);
  EXPECT_EQ(back.format, entry.format);
  EXPECT_EQ(back.dataReferenceIndex, entry.dataReferenceIndex);
  EXPECT_EQ(back.body, stored);
}

// Each field of the records below, in the order of its declaration, holds a value that no other field holds.
TEST(DescriptionRecordTest, AnImageDescriptionHoldsEveryFieldOfTheEntry) {
  VideoSampleEntry v = testatoms::videoFieldsUnlikeDefaults();
  // Has to be built before dataSize is cleared below: the record is expected to carry the entry's
  // 3, and only the entry made from it has 0.
  const SampleDescriptionEntry entry{fourcc("jpeg"), 3, testatoms::bodyBytes(v)};
  // The name starts with its length, 0x0C, for the 12 characters of the text after it.
  const ImageDescription expected = {86 + 10, fourcc("jpeg"), 0, 0, 3,  // size, format, reserved, data reference
                                     1, 2, fourcc("FFMP"), 0x200, 0x400,  // version, revision, vendor, qualities
                                     190, 240, 1, 2, 3, 2,                // sizes, resolutions, data size, frame count
                                     "\x0C" "Photo - JPEG", 40, 0};      // name, depth, colour table
  v.dataSize = 0;  // one frame's size, which a stored entry does not keep
  expectRecordAndBack(fourcc("vide"), entry, bytesOf(expected), v.extensions, testatoms::bodyBytes(v));
}

TEST(DescriptionRecordTest, ASoundDescriptionOfEachVersionHoldsEveryFieldOfTheEntry) {
  SoundSampleEntry s = testatoms::soundFieldsUnlikeDefaults();
  // About 22254.5455 in unsigned 16.16, as 0x8BA3 / 65536 is about 0.5455. The shift binds tighter
  // than the |.
  constexpr UnsignedFixed kRate = 22254u << 16 | 0x8BA3;
  // Size, format, reserved, data reference; version, revision, vendor; channels, sample size, compression, packet size, rate.
  const SoundDescription v0 = {36 + 8, fourcc("lpcm"), 0, 0, 2, 0, 1, fourcc("appl"), 1, 8, -1, 2, kRate};
  SoundDescriptionV1 v1 = {v0, 64, 34, 68, 2};  // then samples and bytes per packet, bytes per frame and sample
  // Of the fields copied from version 0, only the size and the version differ; the size becomes 52
  // + 8 = 60.
  v1.desc.descSize = 52 + 8;
  v1.desc.version = 1;
  // The version 0 fields, then where the extensions start, rate, channels, marker, bits, flags, packet sizes.
  const SoundDescriptionV2 v2 = {72 + 8, fourcc("lpcm"), 0, 0, 2, 2, 1, fourcc("appl"), 1, 8, -1, 2, kRate,
                                 72, 96000.5, 6, 0x7F000000, 24, 0xC, 18, 1};
  // Indexed by version, so the order counts. Version 2 carries the older fields beside its own: 1
  // channel of 8 bits and the 16.16 rate stand next to 6 channels of 24 bits at 96000.5.
  const std::vector<uint8_t> kFixed[] = {bytesOf(v0), bytesOf(v1), bytesOf(v2)};
  for (uint16_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    // Set before the entry is written and before the copy into stored, so that both bodies come
    // out in this version.
    s.version = version;
    const SampleDescriptionEntry entry{fourcc("lpcm"), 2, testatoms::bodyBytes(s)};
    SoundSampleEntry stored = s;
    stored.sizeOfStructOnly = 72;  // the record's extensions follow its fields directly
    expectRecordAndBack(fourcc("soun"), entry, kFixed[version], s.extensions, testatoms::bodyBytes(stored));
  }
}

// A handle holding a version 0 sound description followed by `extensions`.
qt::UniqueHandle soundDescriptionHandle(const std::vector<uint8_t>& extensions) {
  SoundDescription fields{};
  // The size has to count the extensions too, 36 + 38 = 74 for a single 'wave' atom.
  fields.descSize = int32_t(sizeof fields + extensions.size());
  fields.dataFormat = fourcc("twos");
  qt::UniqueHandle handle(NewHandle(Size(sizeof fields + extensions.size())));
  std::memcpy(*handle, &fields, sizeof fields);
  // An empty vector's data() may be null, which memcpy does not accept even for a length of 0.
  if (!extensions.empty()) std::memcpy(*handle + sizeof fields, extensions.data(), extensions.size());
  return handle;
}

TEST(SoundDescriptionExtensionTest, GivesThePayloadOfTheAtomAsked) {
  std::vector<uint8_t> lying = testatoms::makeAtom("wave", kWave);
  // Byte 3 is the low byte of the atom's big-endian size, which now says 200 where the atom has
  // 38.
  lying[3] = 200;  // claims more than the description holds
  // In the first case the search has to step over a 12-byte 'chan' atom by its size to reach the
  // 'wave'. An atom whose size runs past the description gives the same result as having no
  // extensions.
  const struct {
    const char* name;
    std::vector<uint8_t> extensions;
    OSErr result;
  } cases[] = {
      {"a 'wave' after another atom", [] {
         std::vector<uint8_t> both = testatoms::makeAtom("chan", {0, 0, 0, 0});
         const std::vector<uint8_t> wave = testatoms::makeAtom("wave", kWave);
         both.insert(both.end(), wave.begin(), wave.end());
         return both;
       }(),
       noErr},
      {"no extensions", {}, userDataItemNotFound},
      {"a 'wave' that claims more bytes than there are", lying, userDataItemNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qt::UniqueHandle description = soundDescriptionHandle(c.extensions);
    Handle extension = nullptr;
    EXPECT_EQ(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(description.get()), &extension,
                                           siDecompressionParams),
              c.result);
    // The caller owns the handle it receives. Wrapping it here disposes of it even if the ASSERT
    // below ends the test.
    qt::UniqueHandle owned(extension);
    if (c.result != noErr) {
      EXPECT_EQ(extension, nullptr);
      continue;
    }
    ASSERT_NE(extension, nullptr);
    // Only the payload comes back, 30 bytes without the 8-byte header of the 'wave' atom.
    EXPECT_EQ(std::vector<uint8_t>(*extension, *extension + GetHandleSize(extension)), kWave);
  }
  // 20 bytes cannot hold the 36 of the version 0 fields, so the description itself is a bad
  // parameter, which differs from an extension that is not found.
  qt::UniqueHandle tooShort(NewHandle(20));
  Handle extension = nullptr;
  EXPECT_EQ(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(tooShort.get()), &extension,
                                         siDecompressionParams),
            paramErr);
  EXPECT_EQ(GetSoundDescriptionExtension(nullptr, &extension, siDecompressionParams), paramErr);
}

}  // namespace
