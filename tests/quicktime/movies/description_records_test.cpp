// SPDX-License-Identifier: LGPL-2.1-or-later
// The records GetMediaSampleDescription hands out and AddMediaSample takes:
// every field of a stored entry lands in the record field of its name, and
// the record gives the entry back.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/image/image_description.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/sound/sound_description.h"

namespace {

// Writes sample entries in their stored form, turns them into description records, reads the
// fields back through the record structs, and converts the records to entries again. bodyBytes
// produces both the input and the expected result, so a round trip is compared byte for byte.
// kField is a complete ten-byte atom (size 10, type 'fiel', two bytes of payload) placed after the
// fixed fields, so finding it whole shows where those fields end.
const std::vector<uint8_t> kField = {0, 0, 0, 10, 'f', 'i', 'e', 'l', 1, 0};

template <class Body>
std::vector<uint8_t> bodyBytes(Body body) {
  // The same readWrite serves reading and writing, with the buffer choosing the direction; the
  // body is a copy, so the caller's entry cannot change.
  AtomWriter writer;
  AtomBuffer buffer(writer);
  EXPECT_TRUE(body.readWrite(buffer));
  return writer.take();
}

template <class Record>
Record recordIn(const std::vector<uint8_t>& bytes) {
  Record record{};
  EXPECT_GE(bytes.size(), sizeof record);
  // The smaller size is copied, so a record that is too short fails the check above without being
  // read past its end, and the missing fields stay zero.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

TEST(DescriptionRecords, AnImageDescriptionHoldsEveryFieldAndGivesTheEntryBack) {
  VideoSampleEntry v;
  // Nearly every field gets a value of its own, so two fields exchanged in the conversion would
  // show.
  v.version = 1;
  v.revisionLevel = 2;
  v.vendor = fourcc("FFMP");
  v.temporalQuality = 0x300;
  v.spatialQuality = 0x400;
  v.width = 190;
  v.height = 240;
  v.horizontalResolution = 0x00500000;
  v.verticalResolution = 0x00600000;
  v.dataSize = 7;
  v.frameCount = 2;
  v.compressorName = "Photo - JPEG";
  v.depth = 40;
  v.colorTableId = 5;
  v.extensions = kField;
  const SampleDescriptionEntry entry{fourcc("jpeg"), 3, bodyBytes(v)};
  std::vector<uint8_t> record;
  ASSERT_EQ(qt::descriptionRecord(fourcc("vide"), entry, record), noErr);
  // 86 bytes of fixed fields and the 10 of the atom make 96.
  ASSERT_EQ(record.size(), 86 + kField.size());
  const auto d = recordIn<ImageDescription>(record);
  EXPECT_EQ(d.idSize, int32_t(record.size()));
  EXPECT_EQ(d.cType, fourcc("jpeg"));
  EXPECT_EQ(d.resvd1, 0);
  EXPECT_EQ(d.resvd2, 0);
  EXPECT_EQ(d.dataRefIndex, 3);
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.revisionLevel, 2);
  EXPECT_EQ(d.vendor, fourcc("FFMP"));
  EXPECT_EQ(d.temporalQuality, 0x300u);
  EXPECT_EQ(d.spatialQuality, 0x400u);
  EXPECT_EQ(d.width, 190);
  EXPECT_EQ(d.height, 240);
  EXPECT_EQ(d.hRes, 0x00500000);
  EXPECT_EQ(d.vRes, 0x00600000);
  EXPECT_EQ(d.dataSize, 7);
  EXPECT_EQ(d.frameCount, 2);
  // The name is a Pascal string: its first byte holds the length, 12, and the text starts after
  // it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.name + 1), d.name[0]), "Photo - JPEG");
  EXPECT_EQ(d.depth, 40);
  EXPECT_EQ(d.clutID, 5);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 86, record.end()), kField);

  SampleDescriptionEntry back;
  // The record alone has to be enough to rebuild the entry's format, data reference index and
  // body.
  ASSERT_EQ(qt::descriptionEntry(fourcc("vide"), record.data(), record.size(), back), noErr);
  EXPECT_EQ(back.format, fourcc("jpeg"));
  EXPECT_EQ(back.dataReferenceIndex, 3);
  v.dataSize = 0;  // one frame's size: the stored entry keeps none
  EXPECT_EQ(back.body, bodyBytes(v));
}

TEST(DescriptionRecords, ASoundDescriptionOfEachVersionHoldsEveryFieldAndGivesTheEntryBack) {
  SoundSampleEntry s;
  s.revisionLevel = 1;
  s.vendor = fourcc("appl");
  // This one value serves every version: it is the channel count of versions 0 and 1 and what
  // always3 has to hold in version 2, where the real count is numAudioChannels.
  s.channels = 3;
  s.sampleSize = 24;
  s.compressionId = -2;
  s.packetSize = 5;
  // 16.16 fixed point: 0x8BA3 / 65536 is about 0.545, so the rate is about 22254.545 Hz.
  s.sampleRate = 22254u << 16 | 0x8BA3;
  s.samplesPerPacket = 64;
  s.bytesPerPacket = 34;
  s.bytesPerFrame = 68;
  s.bytesPerSample = 2;
  s.sizeOfStructOnly = 80;  // eight bytes after the fields, which the record leaves out
  s.audioSampleRate = 96000.5;
  s.numAudioChannels = 6;
  s.constBitsPerChannel = 32;
  s.formatSpecificFlags = 0xC;
  s.constBytesPerAudioPacket = 18;
  s.constLPCMFramesPerAudioPacket = 1;
  s.extensions = kField;
  // Indexed by version: the 36 common bytes, then 16 more for the four fields of version 1, or 36
  // more for those of version 2.
  const size_t kFieldsEnd[] = {36, 52, 72};
  for (uint16_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    // Set before the body is written, because the version decides which of the fields above are
    // stored.
    s.version = version;
    const SampleDescriptionEntry entry{fourcc("lpcm"), 2, bodyBytes(s)};
    std::vector<uint8_t> record;
    ASSERT_EQ(qt::descriptionRecord(fourcc("soun"), entry, record), noErr);
    // With the ten-byte atom the records are 46, 62 and 82 bytes long.
    ASSERT_EQ(record.size(), kFieldsEnd[version] + kField.size());
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + std::ptrdiff_t(kFieldsEnd[version]), record.end()), kField);
    const auto d = recordIn<SoundDescription>(record);  // the first 36 bytes of every version
    EXPECT_EQ(d.descSize, int32_t(record.size()));
    EXPECT_EQ(d.dataFormat, fourcc("lpcm"));
    EXPECT_EQ(d.resvd1, 0);
    EXPECT_EQ(d.resvd2, 0);
    EXPECT_EQ(d.dataRefIndex, 2);
    EXPECT_EQ(d.version, version);
    EXPECT_EQ(d.revlevel, 1);
    EXPECT_EQ(d.vendor, fourcc("appl"));
    EXPECT_EQ(d.numChannels, 3);
    EXPECT_EQ(d.sampleSize, 24);
    EXPECT_EQ(d.compressionID, -2);
    EXPECT_EQ(d.packetSize, 5);
    EXPECT_EQ(d.sampleRate, 22254u << 16 | 0x8BA3);
    // In a version 0 record the bytes from 36 on are already the atom, so these fields may be read
    // only when the version says they are there.
    if (version == 1) {
      const auto v1 = recordIn<SoundDescriptionV1>(record);
      EXPECT_EQ(v1.samplesPerPacket, 64u);
      EXPECT_EQ(v1.bytesPerPacket, 34u);
      EXPECT_EQ(v1.bytesPerFrame, 68u);
      EXPECT_EQ(v1.bytesPerSample, 2u);
    }
    if (version == 2) {
      const auto v2 = recordIn<SoundDescriptionV2>(record);
      EXPECT_EQ(v2.always3, 3);  // its version 0 fields under their version 2 names
      EXPECT_EQ(v2.always65536, 22254u << 16 | 0x8BA3);
      // The stored entry said 80; the record drops the 80 - 72 = 8 extra bytes, and the size has
      // to shrink with them or a reader would look for the extensions too late.
      EXPECT_EQ(v2.sizeOfStructOnly, 72u);
      EXPECT_EQ(v2.audioSampleRate, 96000.5);
      EXPECT_EQ(v2.numAudioChannels, 6u);
      // Not set in the entry above; the conversion has to supply this constant.
      EXPECT_EQ(v2.always7F000000, 0x7F000000);
      EXPECT_EQ(v2.constBitsPerChannel, 32u);
      EXPECT_EQ(v2.formatSpecificFlags, 0xCu);
      EXPECT_EQ(v2.constBytesPerAudioPacket, 18u);
      EXPECT_EQ(v2.constLPCMFramesPerAudioPacket, 1u);
    }

    SampleDescriptionEntry back;
    ASSERT_EQ(qt::descriptionEntry(fourcc("soun"), record.data(), record.size(), back), noErr);
    EXPECT_EQ(back.format, fourcc("lpcm"));
    EXPECT_EQ(back.dataReferenceIndex, 2);
    // A copy, so that s keeps its 80 for the next version in the loop.
    SoundSampleEntry expected = s;
    expected.sizeOfStructOnly = 72;  // the extensions now follow the fields
    EXPECT_EQ(back.body, bodyBytes(expected));
  }
}

}  // namespace
