// SPDX-License-Identifier: LGPL-2.1-or-later
// Sample descriptions as FFmpeg writes them (bytes copied from movies it made)
// and the extension atoms after them.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/fourcc.h"
#include "quicktime/file/media_atoms.h"
#include "quicktime/file/sample_description.h"
#include "tests/support/atom_bytes.h"

namespace {

// A reader over a run of extension atoms.
AtomReader atomsIn(const std::vector<uint8_t>& atoms) { return AtomReader(atoms.data(), atoms.size()); }

// The payload that a search found, as bytes.
std::optional<std::vector<uint8_t>> bytesOf(const std::optional<AtomReader>& payload) {
  if (!payload)
    return std::nullopt;
  return std::vector<uint8_t>(payload->current(), payload->current() + payload->size());
}

// The one entry of an 'stsd' atom.
SampleDescriptionEntry onlyEntry(const std::vector<uint8_t>& stsdBytes) {
  SampleDescriptionAtom stsd;
  EXPECT_TRUE(readAtom(stsdBytes.data(), stsdBytes.size(), stsd));
  EXPECT_EQ(stsd.entries.size(), 1u);
  return stsd.entries.empty() ? SampleDescriptionEntry() : stsd.entries[0];
}

// ffmpeg -c:a pcm_s16be, 44100 Hz mono.
const std::vector<uint8_t> kTwosVersion0 = {
    0x00, 0x00, 0x00, 0x4C, 's', 't', 's', 'd',  // size 76
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x00, 0x00, 0x01,                      // one entry
    0x00, 0x00, 0x00, 0x3C, 't', 'w', 'o', 's',  // entry size 60, format
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,          // reserved
    0x00, 0x01,                                  // data reference index 1
    0x00, 0x00, 0x00, 0x00,                      // version 0, revision 0
    0x00, 0x00, 0x00, 0x00,                      // vendor
    0x00, 0x01, 0x00, 0x10,                      // 1 channel, 16 bits
    0x00, 0x00, 0x00, 0x00,                      // compression ID 0, packet size 0
    0xAC, 0x44, 0x00, 0x00,                      // 44100.0 Hz
    0x00, 0x00, 0x00, 0x18, 'c', 'h', 'a', 'n',  // entry offset 36: extension, size 24
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x64, 0x00, 0x01,                      // layout tag: mono
    0x00, 0x00, 0x00, 0x00,                      // channel bitmap
    0x00, 0x00, 0x00, 0x00,                      // no channel descriptions
};

// ffmpeg -c:a pcm_s24le: 'in24' version 1, little-endian by its 'enda' in 'wave'.
const std::vector<uint8_t> kIn24Version1 = {
    0x00, 0x00, 0x00, 0x82, 's', 't', 's', 'd',  // size 130
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x00, 0x00, 0x01,                      // one entry
    0x00, 0x00, 0x00, 0x72, 'i', 'n', '2', '4',  // entry size 114, format
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,          // reserved
    0x00, 0x01,                                  // data reference index 1
    0x00, 0x01, 0x00, 0x00,                      // version 1, revision 0
    0x00, 0x00, 0x00, 0x00,                      // vendor
    0x00, 0x01, 0x00, 0x10,                      // 1 channel, 16 bits (placeholder)
    0x00, 0x00, 0x00, 0x00,                      // compression ID 0, packet size 0
    0xAC, 0x44, 0x00, 0x00,                      // 44100.0 Hz
    0x00, 0x00, 0x00, 0x01,                      // 1 sample per packet
    0x00, 0x00, 0x00, 0x03,                      // 3 bytes per packet
    0x00, 0x00, 0x00, 0x03,                      // 3 bytes per frame
    0x00, 0x00, 0x00, 0x02,                      // 2 bytes per sample
    0x00, 0x00, 0x00, 0x26, 'w', 'a', 'v', 'e',  // entry offset 52: 'wave', size 38
    0x00, 0x00, 0x00, 0x0C, 'f', 'r', 'm', 'a',  //   size 12
    'i',  'n',  '2',  '4',                       //   the format
    0x00, 0x00, 0x00, 0x0A, 'e', 'n', 'd', 'a',  //   size 10
    0x00, 0x01,                                  //   little-endian
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,  // terminator
    0x00, 0x00, 0x00, 0x18, 'c', 'h', 'a', 'n',  // size 24
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x64, 0x00, 0x01,                      // layout tag: mono
    0x00, 0x00, 0x00, 0x00,                      // channel bitmap
    0x00, 0x00, 0x00, 0x00,                      // no channel descriptions
};

// ffmpeg -c:a pcm_s16be at 96000 Hz, which version 0 cannot hold: 'lpcm' version 2.
const std::vector<uint8_t> kLpcmVersion2 = {
    0x00, 0x00, 0x00, 0x70, 's', 't', 's', 'd',  // size 112
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x00, 0x00, 0x01,                      // one entry
    0x00, 0x00, 0x00, 0x60, 'l', 'p', 'c', 'm',  // entry size 96, format
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,          // reserved
    0x00, 0x01,                                  // data reference index 1
    0x00, 0x02, 0x00, 0x00,                      // version 2, revision 0
    0x00, 0x00, 0x00, 0x00,                      // vendor
    0x00, 0x03, 0x00, 0x10,                      // always 3, always 16
    0xFF, 0xFE, 0x00, 0x00,                      // always -2, always 0
    0x00, 0x01, 0x00, 0x00,                      // always 1.0
    0x00, 0x00, 0x00, 0x48,                      // sizeOfStructOnly 72
    0x40, 0xF7, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00,  // 96000.0 as a double
    0x00, 0x00, 0x00, 0x01,                      // 1 channel
    0x7F, 0x00, 0x00, 0x00,                      // always 0x7F000000
    0x00, 0x00, 0x00, 0x10,                      // 16 bits per channel
    0x00, 0x00, 0x00, 0x0E,                      // signed, big-endian, packed
    0x00, 0x00, 0x00, 0x02,                      // 2 bytes per packet
    0x00, 0x00, 0x00, 0x01,                      // 1 frame per packet
    0x00, 0x00, 0x00, 0x18, 'c', 'h', 'a', 'n',  // entry offset 72: size 24
    0x00, 0x00, 0x00, 0x00,                      // version 0, flags 0
    0x00, 0x64, 0x00, 0x01,                      // layout tag: mono
    0x00, 0x00, 0x00, 0x00,                      // channel bitmap
    0x00, 0x00, 0x00, 0x00,                      // no channel descriptions
};

TEST(SoundDescription, Version0) {
  SoundSampleEntry sound;
  ASSERT_TRUE(parseSoundSampleEntry(onlyEntry(kTwosVersion0), sound));
  EXPECT_EQ(sound.version, 0);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.sampleSize, 16);
  EXPECT_EQ(sound.sampleRate, 44100u << 16);
  EXPECT_EQ(sound.extensions.size(), 24u);
  EXPECT_TRUE(findExtensionAtom(atomsIn(sound.extensions), atomtype::kChannelLayout));
}

TEST(SoundDescription, Version1WithWave) {
  const SampleDescriptionEntry entry = onlyEntry(kIn24Version1);
  EXPECT_EQ(entry.format, fourcc("in24"));
  SoundSampleEntry sound;
  ASSERT_TRUE(parseSoundSampleEntry(entry, sound));
  EXPECT_EQ(sound.version, 1);
  EXPECT_EQ(sound.samplesPerPacket, 1u);
  EXPECT_EQ(sound.bytesPerPacket, 3u);
  EXPECT_EQ(sound.bytesPerFrame, 3u);
  EXPECT_EQ(sound.bytesPerSample, 2u);
  const auto wave = findExtensionAtom(atomsIn(sound.extensions), atomtype::kWave);
  ASSERT_TRUE(wave);
  EXPECT_EQ(bytesOf(findExtensionAtom(*wave, atomtype::kFormat)), testatoms::u32Bytes(fourcc("in24")));
  EXPECT_EQ(bytesOf(findExtensionAtom(*wave, atomtype::kEndianness)), (std::vector<uint8_t>{0x00, 0x01}));
  EXPECT_TRUE(findExtensionAtom(atomsIn(sound.extensions), atomtype::kChannelLayout));
}

TEST(SoundDescription, Version2) {
  SoundSampleEntry sound;
  ASSERT_TRUE(parseSoundSampleEntry(onlyEntry(kLpcmVersion2), sound));
  EXPECT_EQ(sound.version, 2);
  EXPECT_EQ(sound.sizeOfStructOnly, 72u);
  EXPECT_EQ(sound.audioSampleRate, 96000.0);
  EXPECT_EQ(sound.numAudioChannels, 1u);
  EXPECT_EQ(sound.constBitsPerChannel, 16u);
  EXPECT_EQ(sound.formatSpecificFlags, 0xEu);
  EXPECT_EQ(sound.constBytesPerAudioPacket, 2u);
  EXPECT_EQ(sound.constLPCMFramesPerAudioPacket, 1u);
  EXPECT_EQ(sound.extensions.size(), 24u);
  EXPECT_TRUE(findExtensionAtom(atomsIn(sound.extensions), atomtype::kChannelLayout));
}

TEST(SoundDescription, Version2ExtensionsStartAtSizeOfStructOnly) {
  SampleDescriptionEntry entry = onlyEntry(kLpcmVersion2);
  // Move the extensions 8 bytes further: sizeOfStructOnly 80, 8 bytes of gap.
  const size_t kSizeOfStructOnlyAt = 36 - 16;  // in the body
  testatoms::putU32(entry.body, kSizeOfStructOnlyAt, 80);
  entry.body.insert(entry.body.begin() + (72 - 16), 8, 0xEE);
  SoundSampleEntry sound;
  ASSERT_TRUE(parseSoundSampleEntry(entry, sound));
  EXPECT_TRUE(findExtensionAtom(atomsIn(sound.extensions), atomtype::kChannelLayout));
  // Past the end of the entry, or inside its own fields.
  for (uint32_t bad : {uint32_t(entry.body.size() + 17), 71u}) {
    testatoms::putU32(entry.body, kSizeOfStructOnlyAt, bad);
    EXPECT_FALSE(parseSoundSampleEntry(entry, sound)) << bad;
  }
}

TEST(SoundDescription, RejectsWhatItCannotRead) {
  SampleDescriptionEntry entry = onlyEntry(kIn24Version1);
  entry.body[1] = 3;  // version 3
  SoundSampleEntry sound;
  EXPECT_FALSE(parseSoundSampleEntry(entry, sound));
  entry.body[1] = 1;
  entry.body.resize(35);  // one byte short of the version 1 fields
  EXPECT_FALSE(parseSoundSampleEntry(entry, sound));
}

TEST(SoundDescription, LyingExtensionsStayInsideTheirParent) {
  SoundSampleEntry sound;
  ASSERT_TRUE(parseSoundSampleEntry(onlyEntry(kIn24Version1), sound));
  const size_t wave = 0, enda = wave + 8 + 12;
  // 'wave' claims one byte more than the extensions hold.
  std::vector<uint8_t> lying = sound.extensions;
  testatoms::putU32(lying, wave, uint32_t(lying.size() + 1));
  EXPECT_FALSE(findExtensionAtom(atomsIn(lying), atomtype::kWave));
  // 'enda' claims more than its 'wave' holds, though the entry has the bytes.
  lying = sound.extensions;
  testatoms::putU32(lying, enda, 30);
  const auto waveAtom = findExtensionAtom(atomsIn(lying), atomtype::kWave);
  ASSERT_TRUE(waveAtom);
  EXPECT_FALSE(findExtensionAtom(*waveAtom, atomtype::kEndianness));
  EXPECT_TRUE(findExtensionAtom(*waveAtom, atomtype::kFormat));  // found before the broken atom
}

TEST(VideoDescription, FixedFieldsAndExtensions) {
  const std::vector<uint8_t> body = testatoms::concat({
      {0x00, 0x00, 0x00, 0x00},                          // version 0, revision 0
      {'F', 'F', 'M', 'P'},                              // vendor
      {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00},  // temporal and spatial quality
      {0x00, 0xBE, 0x00, 0xF0},                          // 190 x 240
      {0x00, 0x48, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00},  // 72 dpi, 72 dpi
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x01},              // data size 0, 1 frame
      {40, 'T', 'h', 'i', 's', ' ', 'n', 'a', 'm', 'e'},  // a count of 40, above the 31 allowed
      std::vector<uint8_t>(22, 'x'),                     // the rest of the 32-byte name field
      {0x00, 0x18, 0xFF, 0xFF},                          // depth 24, no colour table
      {0x00, 0x00, 0x00, 0x0A, 'f', 'i', 'e', 'l', 0x02, 0x06},  // 'fiel': 2 fields
      {0x00, 0x00, 0x00, 0x00},                          // a 4-byte terminator
  });
  VideoSampleEntry video;
  ASSERT_TRUE(parseVideoSampleEntry({fourcc("mp4v"), 1, body}, video));
  EXPECT_EQ(video.vendor, fourcc("FFMP"));
  EXPECT_EQ(video.width, 190);
  EXPECT_EQ(video.height, 240);
  EXPECT_EQ(video.frameCount, 1);
  EXPECT_EQ(video.compressorName, "This name" + std::string(22, 'x'));
  EXPECT_EQ(video.depth, 24);
  EXPECT_EQ(video.colorTableId, -1);
  EXPECT_EQ(bytesOf(findExtensionAtom(atomsIn(video.extensions), fourcc("fiel"))), (std::vector<uint8_t>{2, 6}));
  EXPECT_FALSE(findExtensionAtom(atomsIn(video.extensions), fourcc("colr")));
  EXPECT_FALSE(parseVideoSampleEntry({fourcc("mp4v"), 1, std::vector<uint8_t>(body.begin(), body.begin() + 69)},
                                     video));
}

}  // namespace
