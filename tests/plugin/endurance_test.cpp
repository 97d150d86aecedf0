// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole cycles of reading and writing, repeated in one process: both reader
// families decode their movies to the end side by side and hold them while
// the encoder writes. Every cycle
// must give the first cycle's answers and leave the media layer's counts and
// the open files as they were; LeakSanitizer checks at exit that no cycle
// leaked.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

constexpr int kCycles = 100;

// What one pass delivered.
struct Pass {
  int deliveries = 0;
  int64_t bytes = 0;
  uint64_t lastEnd = 0;
  bool ended = false;
  bool operator==(const Pass& o) const {
    return deliveries == o.deliveries && bytes == o.bytes && lastEnd == o.lastEnd && ended == o.ended;
  }
};

// One request of a family's pass; true while the pass goes on.
using Decode = int32_t (*)(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t);
bool decodeOne(Decode decode, int32_t bothEnded, std::vector<uint8_t>& buffer, Pass& pass) {
  if (pass.ended) return false;
  uint8_t* data = buffer.data();
  int32_t size = 0, track = 0;
  uint64_t start = 0, end = 0;
  const int32_t result = decode(&data, &size, &track, &start, &end, QTPLUGIN_STREAM_ANY);
  if (track != 0) {
    ++pass.deliveries;
    pass.bytes += size;
    pass.lastEnd = end;
  }
  pass.ended = result == bothEnded;
  return !pass.ended;
}

struct Cycle {
  Outputs decoder, player;
  Pass decoderPass, playerPass;
  writing::Written direct, sequence;
  writing::WrittenSound sound;
  int32_t told = 0;  // QT_Encoder_ftell after the last movie
};

Cycle runCycle(const std::string& decoderMovie, const std::string& playerMovie, const std::string& output) {
  Cycle c;
  EXPECT_EQ(QT_CODEC_init(decoderMovie.c_str()), 0);
  EXPECT_EQ(QT_Play_init(playerMovie.c_str()), 0);
  EXPECT_EQ(c.decoder.decoderQuery(), 0);
  EXPECT_EQ(c.player.playerQuery(), 0);
  // Both families decode to the end side by side, one request each in turn.
  EXPECT_EQ(QT_CODEC_start(), 0);
  EXPECT_EQ(QT_Play_start(QTPLUGIN_STREAM_BOTH), 0);
  std::vector<uint8_t> buffer(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
  for (int i = 0; i < 1000; ++i) {
    const bool decoding = decodeOne(QT_CODEC_decode, 1, buffer, c.decoderPass);
    const bool playing = decodeOne(QT_Play_decode, QTPLUGIN_STREAM_BOTH, buffer, c.playerPass);
    if (!decoding && !playing) break;
  }
  EXPECT_EQ(QT_CODEC_stop(), 0);
  EXPECT_EQ(QT_Play_stop(QTPLUGIN_STREAM_BOTH), 0);
  writing::VideoMovie movie;
  movie.width = 32;
  movie.height = 24;
  movie.frames = 3;
  c.direct = writing::writeVideoMovie(output, movie);
  movie.codec = writing::fourcc("mp4v");
  movie.videoPath = QTPLUGIN_VIDEO_PATH_SEQUENCE;
  c.sequence = writing::writeVideoMovie(output, movie);
  // Resampled and compressed: the converter's whole chain.
  writing::SoundMovie sound;
  sound.format = writing::fourcc("ima4");
  sound.channels = 1;
  sound.rate = 8000;
  sound.sourceRate = 11025;
  sound.blockBytes = 1024;
  sound.blocks = 4;
  c.sound = writing::writeSoundMovie(output, sound);
  c.told = QT_Encoder_ftell();
  EXPECT_EQ(QT_Play_release(), 0);
  EXPECT_EQ(QT_CODEC_release(), 0);
  return c;
}

void expectWritten(const writing::Written& w, const writing::Written& first) {
  EXPECT_EQ(w.init, 0);
  EXPECT_EQ(w.start, 0);
  EXPECT_EQ(w.stop, 0);
  EXPECT_EQ(w.release, 0);
  EXPECT_EQ(w.frameResults, first.frameResults);
  EXPECT_EQ(w.bytes, first.bytes);
  EXPECT_EQ(w.output, "");
}

TEST(EnduranceTest, ReadingAndWritingCyclesRepeated) {
  const std::string decoderMovie = testfiles::movie("tiny_jpeg_twos.mov");
  const std::string playerMovie = testfiles::movie("tiny_avc1_aac.mov");
  const std::string output = testfiles::scratchDirectory() + "/endurance.mov";
  const int files = testfiles::openFileCount();
  const Cycle first = runCycle(decoderMovie, playerMovie, output);
  ASSERT_FALSE(testing::Test::HasFailure());
  ASSERT_EQ(first.sequence.frameResults.size(), 3u);
  // Five frames and some blocks of sound each, to the end.
  EXPECT_TRUE(first.decoderPass.ended);
  EXPECT_TRUE(first.playerPass.ended);
  EXPECT_GT(first.decoderPass.deliveries, 5);
  EXPECT_GT(first.playerPass.deliveries, 5);
  EXPECT_GT(first.direct.bytes, 0);
  EXPECT_EQ(first.sound.start, 0);
  EXPECT_GT(first.sound.bytes, 0);
  EXPECT_GE(first.told, first.sound.bytes);  // and the converter's last frames, added at stop
  for (int i = 1; i < kCycles && !testing::Test::HasFailure(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    const Cycle c = runCycle(decoderMovie, playerMovie, output);
    EXPECT_TRUE(c.decoder.same(first.decoder, true));
    EXPECT_TRUE(c.player.same(first.player, false));
    EXPECT_TRUE(c.decoderPass == first.decoderPass);
    EXPECT_TRUE(c.playerPass == first.playerPass);
    expectWritten(c.direct, first.direct);
    expectWritten(c.sequence, first.sequence);
    EXPECT_EQ(c.sound.release, 0);
    EXPECT_EQ(c.sound.bytes, first.sound.bytes);
    EXPECT_EQ(c.sound.output, "");
    EXPECT_EQ(c.told, first.told);
    const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
    EXPECT_EQ(counts.qtml, 0);
    EXPECT_EQ(counts.movies, 0);
    EXPECT_EQ(testfiles::openFileCount(), files);
  }
}

}  // namespace

// A host that releases while its tracks are still being written, again and again.
TEST(EnduranceTest, ReleasesWhileWriting) {
  const std::string output = testfiles::scratchDirectory() + "/abandoned.mov";
  const std::vector<uint8_t> frame = writing::patternFrame(32, 24, 0);
  for (int i = 0; i < kCycles && !testing::Test::HasFailure(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i + 1));
    for (int32_t path : {QTPLUGIN_VIDEO_PATH_DIRECT, QTPLUGIN_VIDEO_PATH_SEQUENCE}) {
      ASSERT_EQ(QT_Encoder_init(output.c_str()), 0);
      QT_Encoder_v_SetParams(32, 24);
      QT_Encoder_v_SetParamsEx(1, 25, writing::fourcc("y420"), writing::fourcc("jpeg"));
      int32_t block = 0, bytes = 0;
      ASSERT_EQ(QT_Encoder_start(&block, 0, path), 0);
      ASSERT_EQ(QT_Encoder_video(frame.data(), 0, &bytes, path), 0);
      EXPECT_EQ(QT_Encoder_release(), 0);
      EXPECT_EQ(qt::mediaLayerCounts().qtml, 0);
    }
  }
}
