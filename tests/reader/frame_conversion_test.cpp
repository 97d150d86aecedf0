// SPDX-License-Identifier: LGPL-2.1-or-later
// The '2vuy' to planar 4:2:0 step: the worked examples, the plane layout, and
// odd sizes that must neither read nor write a byte outside the pictures.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "reader/frame_conversion.h"

namespace {

TEST(FrameConversionTest, FourByTwoPicture) {
  const std::vector<uint8_t> source = {10, 1, 20, 2, 30, 3, 40, 4,   // row 0: Cb Y' Cr Y' per pixel pair
                                       11, 5, 21, 6, 31, 7, 41, 8};  // row 1
  std::vector<uint8_t> frame(12);
  convert2vuyTo420(source.data(), 8, 4, 2, frame.data());
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 30, 20, 40}));
  EXPECT_EQ(frameSize420(4, 2), 12);
}

TEST(FrameConversionTest, ChromaAverageTruncates) {
  const std::vector<uint8_t> source = {255, 0, 0, 0, 0, 0, 255, 0};
  std::vector<uint8_t> frame(6);
  convert2vuyTo420(source.data(), 4, 2, 2, frame.data());
  EXPECT_EQ(frame[4], 127);  // (255 + 0) / 2
  EXPECT_EQ(frame[5], 127);
}

TEST(FrameConversionTest, PlanesOfA320By240Frame) {
  const int32_t w = 320, h = 240;
  EXPECT_EQ(frameSize420(w, h), 115200);
  // Each source pixel pair carries its row number in Cb and its pair number in Cr.
  std::vector<uint8_t> source(size_t(w) * 2 * h);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t pair = 0; pair < w / 2; ++pair) {
      uint8_t* p = &source[size_t(r) * w * 2 + size_t(pair) * 4];
      p[0] = uint8_t(r);
      p[1] = 1;
      p[2] = uint8_t(pair);
      p[3] = 2;
    }
  std::vector<uint8_t> frame(115200);
  convert2vuyTo420(source.data(), w * 2, w, h, frame.data());
  EXPECT_EQ(frame[0], 1);
  EXPECT_EQ(frame[76799], 2);
  // Cb at 76800, rows of 160: row 1 of Cb averages source rows 2 and 3.
  EXPECT_EQ(frame[76800 + 160], (2 + 3) / 2);
  // Cr at 96000: its pair number.
  EXPECT_EQ(frame[96000 + 160 * 5 + 7], 7);
  EXPECT_EQ(frame[115199], 159);
}

TEST(FrameConversionTest, OddSizesStayInsideBothBuffers) {
  constexpr uint8_t kGuard = 0xA5;
  for (int32_t w = 1; w <= 9; ++w)
    for (int32_t h = 1; h <= 9; ++h) {
      // The source is exactly 2 × w bytes a row.
      const size_t stride = size_t(w) * 2;
      std::vector<uint8_t> source(stride * h);  // exactly the picture: a read past it is caught
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
          source[size_t(r) * stride + size_t(c) * 2] = uint8_t(100 + r);     // Cb or Cr
          source[size_t(r) * stride + size_t(c) * 2 + 1] = uint8_t(10 * r + c);  // Y'
        }
      const size_t size = size_t(frameSize420(w, h));
      std::vector<uint8_t> frame(size + 16, kGuard);
      convert2vuyTo420(source.data(), ptrdiff_t(stride), w, h, frame.data());
      for (size_t i = size; i < frame.size(); ++i) ASSERT_EQ(frame[i], kGuard) << w << "x" << h << " byte " << i;
      // Every luma sample, the last column and row included.
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
          ASSERT_EQ(frame[size_t(r) * w + c], 10 * r + c) << w << "x" << h << " at " << c << "," << r;
      // Chroma of every whole 2 × 2 block: the two rows' truncated average.
      const size_t cb = size_t(w) * h, cr = cb + cb / 4;
      for (int32_t r = 0; r < h / 2; ++r)
        for (int32_t c = 0; c < w / 2; ++c) {
          ASSERT_EQ(frame[cb + size_t(r) * (w / 2) + c], (100 + 2 * r + 100 + 2 * r + 1) / 2) << w << "x" << h;
          ASSERT_EQ(frame[cr + size_t(r) * (w / 2) + c], (100 + 2 * r + 100 + 2 * r + 1) / 2) << w << "x" << h;
        }
    }
}

}  // namespace
