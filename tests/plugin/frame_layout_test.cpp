// SPDX-License-Identifier: LGPL-2.1-or-later
// The picture layout that the public header gives, as decoding really writes
// it: into a heap buffer of exactly QTPLUGIN_FRAME_BYTES (so that the
// sanitizers see any byte past it), the three planes at the header's offsets,
// and no byte of the buffer outside them, for odd sizes too.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/attribute_outputs.h"
#include "tests/support/test_files.h"

namespace {

constexpr uint8_t kUntouched = 0x5A;

class FrameLayoutTest : public testing::TestWithParam<const char*> {
 protected:
  void TearDown() override {
    QT_CODEC_stop();
    QT_CODEC_release();
  }
};

// Whether decoding left every byte of [from, to) as the host put it.
bool untouched(const uint8_t* frame, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i)
    if (frame[i] != kUntouched) return false;
  return true;
}

TEST_P(FrameLayoutTest, DecodingWritesTheThreePlanesAndNothingElse) {
  ASSERT_EQ(QT_CODEC_init(testfiles::movie(GetParam()).c_str()), 0);
  Outputs o;
  ASSERT_EQ(o.decoderQuery(), 0);
  ASSERT_EQ(QT_CODEC_start(), 0);
  const int32_t w = o.width, h = o.height, bytes = QTPLUGIN_FRAME_BYTES(w, h);
  const int32_t chroma = (w / 2) * (h / 2), cb = QTPLUGIN_CB_OFFSET(w, h), cr = QTPLUGIN_CR_OFFSET(w, h);
  ASSERT_LE(cr + chroma, bytes);
  int frames = 0;
  for (int i = 0; i < 200; ++i) {
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[size_t(bytes)]);
    std::fill(frame.get(), frame.get() + bytes, kUntouched);
    uint8_t* buffer = frame.get();
    int32_t size = 0, track = 0;
    uint64_t start = 0, end = 0;
    const int32_t result = QT_CODEC_decode(&buffer, &size, &track, &start, &end, QTPLUGIN_STREAM_VIDEO);
    if (track == o.videoTrack) {
      ++frames;
      EXPECT_EQ(size, bytes);
      // Between the planes, and after the last: the host's bytes.
      EXPECT_TRUE(untouched(frame.get(), cb + chroma, cr)) << "frame " << i;
      EXPECT_TRUE(untouched(frame.get(), cr + chroma, bytes)) << "frame " << i;
      // Inside them: the picture (a plane left untouched would be all 0x5A).
      EXPECT_FALSE(untouched(frame.get(), 0, w * h));
      EXPECT_FALSE(untouched(frame.get(), cb, cb + chroma));
      EXPECT_FALSE(untouched(frame.get(), cr, cr + chroma));
    }
    if (result == 1) break;
  }
  EXPECT_GT(frames, 0);
}

INSTANTIATE_TEST_SUITE_P(OddAndEvenSizes, FrameLayoutTest,
                         testing::Values("video_2vuy_63x47.mov", "video_jpeg_63x47.mov", "video_mp4v_63x47.mov",
                                         "video_rle_33x17.mov", "jpeg.mov"));

}  // namespace
