// SPDX-License-Identifier: LGPL-2.1-or-later
// GetMediaSample: sample bytes with their times and description index, checked against the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

// A movie whose track's samples are 4 bytes holding 0, 1, 2, ... in the file.
std::string numberedSamples(const std::string& name, uint32_t count, uint32_t duration = 100) {
  TrackLayout track = testmovie::video(600, count, duration);
  track.sampleSize = 4;
  testmovie::Movie layout;
  layout.tracks = {track};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  for (uint32_t i = 0; i < count * 4; ++i) bytes.at(8 + i) = uint8_t(i);
  return testfiles::writeScratchFile(name, bytes);
}

TEST(MediaSampleTest, ReadsSamplesWithTheirTimesAndDescriptionIndex) {
  OpenMovie open(numberedSamples("samples.mov", 3));
  ASSERT_TRUE(open.opened());
  const struct {
    const char* name;
    TimeValue time;
    long maxSamples;
    long maxSizeToGrow;
    OSErr result;
    std::vector<uint8_t> data;
    TimeValue sampleTime;
  } cases[] = {
      {"the sample that holds the time", 150, 1, 0, noErr, {4, 5, 6, 7}, 100},
      {"0 asks for one sample", 0, 0, 0, noErr, {0, 1, 2, 3}, 0},
      {"samples that share a chunk, size and duration come together", 0, 3, 0, noErr,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
      {"as many as the size limit allows", 0, 3, 9, noErr, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      {"a limit below one sample", 0, 3, 3, -2030, {}, 0},
      {"a time past the media", 300, 1, 0, invalidTime, {}, 0},
      {"a negative time", -1, 1, 0, invalidTime, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qt::UniqueHandle data(NewHandle(0));
    long size = -1, index = -1, count = -1;
    TimeValue sampleTime = -1, duration = -1;
    short flags = -1;
    EXPECT_EQ(GetMediaSample(open.media(1), data.get(), c.maxSizeToGrow, &size, c.time, &sampleTime, &duration,
                             nullptr, &index, c.maxSamples, &count, &flags),
              c.result);
    EXPECT_EQ(GetMoviesError(), c.result);
    if (c.result != noErr) continue;
    ASSERT_EQ(GetHandleSize(data.get()), Size(c.data.size()));
    EXPECT_EQ(std::vector<uint8_t>(*data, *data + c.data.size()), c.data);
    EXPECT_EQ(size, long(c.data.size()));
    EXPECT_EQ(count, long(c.data.size() / 4));
    EXPECT_EQ(sampleTime, c.sampleTime);
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(flags, 0);
  }
}

// The 64-bit form reaches samples past 2^32 units, with the same runs and limits.
TEST(MediaSampleTest, The64BitFormReadsSamplesPast32Bits) {
  constexpr int64_t kLong = 3000000000;  // units of each sample
  OpenMovie open(numberedSamples("long_samples.mov", 3, uint32_t(kLong)));
  ASSERT_TRUE(open.opened());
  const struct {
    const char* name;
    TimeValue64 time;
    ItemCount maxSamples;
    ByteCount bufferSize;
    OSErr result;
    std::vector<uint8_t> data;
    TimeValue64 sampleTime;
  } cases[] = {
      {"the sample past 2^32 that holds the time", 2 * kLong + 1, 1, 4, noErr, {8, 9, 10, 11}, 2 * kLong},
      {"samples that share a chunk come together", kLong, 2, 8, noErr, {4, 5, 6, 7, 8, 9, 10, 11}, kLong},
      {"as many as the buffer holds", 0, 3, 9, noErr, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      {"a buffer smaller than one sample", 0, 3, 3, -2030, {}, 0},
      {"a time past the media", 3 * kLong, 1, 4, invalidTime, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data(c.bufferSize, 0xEE);
    ByteCount size = 0;
    ItemCount index = 0, count = 0;
    TimeValue64 sampleTime = -1, duration = -1, displayOffset = -1;
    MediaSampleFlags flags = 7;
    EXPECT_EQ(GetMediaSample2(open.media(1), data.data(), c.bufferSize, &size, c.time, &sampleTime, &duration,
                              &displayOffset, nullptr, &index, c.maxSamples, &count, &flags),
              c.result);
    EXPECT_EQ(GetMoviesError(), c.result);
    if (c.result != noErr) continue;
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + long(c.data.size())), c.data);
    EXPECT_EQ(size, c.data.size());
    EXPECT_EQ(count, c.data.size() / 4);
    EXPECT_EQ(sampleTime, c.sampleTime);
    EXPECT_EQ(duration, kLong);
    EXPECT_EQ(displayOffset, 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(flags, 0u);
  }
  // Without a buffer nothing is read and nothing limits the run.
  ByteCount size = 0;
  EXPECT_EQ(GetMediaSample2(open.media(1), nullptr, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 3,
                            nullptr, nullptr),
            noErr);
  EXPECT_EQ(size, 12u);
}

// A movie whose only track has three 1-byte samples of 100 units in one chunk at
// `offset`; the file's size does not depend on it.
std::vector<uint8_t> movedChunk(uint32_t offset) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 3, 100)};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  const char stco[] = "stco";
  const auto found = std::search(bytes.begin(), bytes.end(), stco, stco + 4);
  const size_t field = size_t(found - bytes.begin()) + 12;  // after the type, version and flags, count
  for (size_t i = 0; i < 4; ++i) bytes.at(field + i) = uint8_t(offset >> (24 - 8 * i));
  return bytes;
}

TEST(MediaSampleTest, ASampleOutsideTheFileIsNotRead) {
  // A chunk that starts past the end of the file holds no samples.
  for (const uint32_t offset : {0x7FFFFFF0u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(offset);
    OpenMovie open(testfiles::writeScratchFile("moved.mov", movedChunk(offset)));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(GetMediaSampleCount(open.media(1)), 0);
    qt::UniqueHandle data(NewHandle(0));
    long size = 0;
    EXPECT_EQ(GetMediaSample(open.media(1), data.get(), 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              invalidTime);
    EXPECT_EQ(GetHandleSize(data.get()), 0);
  }
  // A chunk that starts on the file's last byte keeps its samples; the second
  // one starts at the end of the file.
  OpenMovie open(testfiles::writeScratchFile("last_byte.mov", movedChunk(uint32_t(movedChunk(0).size() - 1))));
  ASSERT_TRUE(open.opened());
  EXPECT_EQ(GetMediaSampleCount(open.media(1)), 3);
  qt::UniqueHandle data(NewHandle(0));
  long size = 0;
  EXPECT_EQ(GetMediaSample(open.media(1), data.get(), 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                           nullptr),
            eofErr);
  EXPECT_EQ(GetHandleSize(data.get()), 0);
  // Without a data handle nothing is read, and the sample's size is still known.
  EXPECT_EQ(GetMediaSample(open.media(1), nullptr, 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                           nullptr),
            noErr);
  EXPECT_EQ(size, 1);
}

}  // namespace
