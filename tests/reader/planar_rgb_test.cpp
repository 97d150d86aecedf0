// SPDX-License-Identifier: LGPL-2.1-or-later
// '8BPS' (planar RGB, each plane's rows PackBits-coded), which ffmpeg
// decodes but cannot encode: frames coded here from ffmpeg's test pattern,
// decoded by the reader and by ffmpeg from the same movie.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reader/video_decode.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

// One plane's row, PackBits-coded: runs of three or more equal bytes as
// repeats, the rest as literals, at most 128 bytes a packet.
std::vector<uint8_t> packBits(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> coded;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      coded.push_back(uint8_t(257 - run));
      coded.push_back(row[i]);
      i += run;
      continue;
    }
    size_t literal = 0;
    while (i + literal < row.size() && literal < 128 &&
           !(i + literal + 2 < row.size() && row[i + literal] == row[i + literal + 1] &&
             row[i + literal] == row[i + literal + 2]))
      ++literal;
    coded.push_back(uint8_t(literal - 1));
    coded.insert(coded.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + literal));
    i += literal;
  }
  return coded;
}

// A 24-bit frame: the rows' coded lengths, plane after plane (red, green,
// blue), then the coded rows in the same order.
std::vector<uint8_t> planarRgbFrame(const uint8_t* rgb, int width, int height) {
  std::vector<uint8_t> lengths, rows;
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < height; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(width));
      for (int x = 0; x < width; ++x) row[size_t(x)] = rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(plane)];
      const std::vector<uint8_t> coded = packBits(row);
      lengths.push_back(uint8_t(coded.size() >> 8));
      lengths.push_back(uint8_t(coded.size()));
      rows.insert(rows.end(), coded.begin(), coded.end());
    }
  }
  lengths.insert(lengths.end(), rows.begin(), rows.end());
  return lengths;
}

TEST(PlanarRgbTest, DecodesAsFfmpegDecodesIt) {
  // Odd sizes, and a picture wider than a packet holds.
  const struct {
    int width, height;
  } sizes[] = {{64, 48}, {161, 33}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    constexpr int kFrames = 4;
    const std::string rgb = probe::run("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + std::to_string(size.width) +
                                       "x" + std::to_string(size.height) + ":rate=25 -frames:v " +
                                       std::to_string(kFrames) + " -pix_fmt rgb24 -f rawvideo -");
    const size_t frameBytes = size_t(size.width) * size_t(size.height) * 3;
    ASSERT_EQ(rgb.size(), frameBytes * kFrames);
    std::vector<std::vector<uint8_t>> frames;
    size_t largest = 0;
    for (int i = 0; i < kFrames; ++i) {
      frames.push_back(planarRgbFrame(reinterpret_cast<const uint8_t*>(rgb.data()) + frameBytes * size_t(i),
                                      size.width, size.height));
      largest = std::max(largest, frames.back().size());
    }
    // The hand-built tables give every sample one size: each frame is padded to the largest.
    TrackLayout track = testmovie::video(600, kFrames, 24, uint16_t(size.width), uint16_t(size.height), "Planar RGB");
    track.descriptions[0].format = fourcc("8BPS");
    track.sampleSize = uint32_t(largest);
    testmovie::Movie layout;
    layout.tracks = {track};
    std::vector<uint8_t> bytes = testmovie::bytes(layout);
    for (int i = 0; i < kFrames; ++i)  // the 'mdat' comes first, its one chunk at the start of its payload
      std::copy(frames[size_t(i)].begin(), frames[size_t(i)].end(), bytes.begin() + 8 + std::ptrdiff_t(largest) * i);
    const std::string path = testfiles::writeScratchFile("planar_rgb.mov", bytes);

    // The frames are coded right: ffmpeg gives back the pattern.
    ASSERT_TRUE(probe::run("ffmpeg -nostdin -v error -i '" + path + "' -pix_fmt rgb24 -f rawvideo -") == rgb);

    const videotest::DecodedVideo ours = videotest::decodeVideo(path);
    ASSERT_EQ(ours.startResult, 0);
    ASSERT_EQ(ours.frames.size(), size_t(kFrames));
    const auto theirs = videotest::ffmpegFrames(path, size.width, size.height, "uyvy422");
    ASSERT_EQ(theirs.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(ours.frames[size_t(i)].bytes == theirs[size_t(i)]) << "frame " << i;
  }
}

}  // namespace
