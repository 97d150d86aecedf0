// SPDX-License-Identifier: LGPL-2.1-or-later
// A JPEG picture as a Motion-JPEG B field, on a picture made by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quicktime/codecs/motion_jpeg_b.h"

namespace {

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// SOI, APP0, two quantisation segments, a Huffman segment, the frame and
// scan headers, then data holding a stuffed 0xFF, fill bytes and EOI.
const std::vector<uint8_t> kPicture = {
    0xFF, 0xD8,                                            // SOI
    0xFF, 0xE0, 0x00, 0x04, 'J', 'F',                      // APP0
    0xFF, 0xDB, 0x00, 0x05, 0x00, 0x11, 0x12,              // DQT
    0xFF, 0xDB, 0x00, 0x04, 0x01, 0x21,                    // DQT
    0xFF, 0xC4, 0x00, 0x03, 0x31,                          // DHT
    0xFF, 0xC0, 0x00, 0x05, 0x08, 0x41, 0x42,              // SOF0
    0xFF, 0xDA, 0x00, 0x03, 0x51,                          // SOS
    0x61, 0xFF, 0x00, 0x62, 0xFF, 0xFF, 0xFF, 0xD9, 0x99,  // data, fill, EOI and a byte after it
};

TEST(MotionJpegB, TheFieldHoldsEachSegmentOnceAndTheDataUnstuffed) {
  std::vector<uint8_t> field;
  qt::codecs::toMotionJpegB(kPicture.data(), kPicture.size(), field);
  const std::vector<uint8_t> body = {
      0x00, 0x07, 0x00, 0x11, 0x12, 0x01, 0x21,  // the quantisation tables behind one length
      0x00, 0x03, 0x31,                          // Huffman
      0x00, 0x05, 0x08, 0x41, 0x42,              // frame
      0x00, 0x03, 0x51,                          // scan
      0x61, 0xFF, 0x62,                          // data
  };
  ASSERT_EQ(field.size(), 40 + body.size());
  EXPECT_EQ(u32At(field, 0), 0u);
  EXPECT_EQ(u32At(field, 4), 0x6D6A7067u);  // 'mjpg'
  EXPECT_EQ(u32At(field, 8), field.size());
  EXPECT_EQ(u32At(field, 12), field.size());
  EXPECT_EQ(u32At(field, 16), 0u);  // no second field
  EXPECT_EQ(u32At(field, 20), 40u);
  EXPECT_EQ(u32At(field, 24), 47u);
  EXPECT_EQ(u32At(field, 28), 50u);
  EXPECT_EQ(u32At(field, 32), 55u);
  EXPECT_EQ(u32At(field, 36), 58u);
  EXPECT_EQ(std::vector<uint8_t>(field.begin() + 40, field.end()), body);
}

// Every cut of the picture: a field where the frame and scan headers are
// whole, the bytes as they are where they are not; never a read past the end.
TEST(MotionJpegB, ACutPictureGivesAFieldOrItsOwnBytes) {
  for (size_t size = 0; size <= kPicture.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> cut(kPicture.begin(), kPicture.begin() + long(size));
    std::vector<uint8_t> field = {1, 2, 3};
    qt::codecs::toMotionJpegB(cut.data(), cut.size(), field);
    if (size < 38) {
      EXPECT_EQ(field, cut);
    } else {
      ASSERT_GE(field.size(), 58u);
      EXPECT_EQ(u32At(field, 8), field.size());
    }
  }
}

}  // namespace
