// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies cut short at every 1% of their length, as a recording that stopped
// or a download that broke leaves them. Each either fails to open, when the
// movie resource is gone, or reports what it still holds: the picture size and
// the media lengths of its headers, a frame rate over the frames left, and
// samples that GetMediaSample hands out whole or refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/instances.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movie_model.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/open_movie.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

struct Report {
  int32_t opened = -1;
  int32_t queried = -1;
  Outputs outputs;
  int64_t frames = 0;
};

Report reportOf(const std::string& path) {
  Report r;
  r.opened = QT_CODEC_init(path.c_str());
  if (r.opened == 0) {
    r.queried = r.outputs.decoderQuery();
    r.frames = decoderFamily.reader.attributes().videoTrackInfo.frameCount;
  }
  QT_CODEC_release();
  return r;
}

// Every sample of every track lies whole in the file, or GetMediaSample refuses it.
void expectWholeSamplesOnly(const std::string& path, uint64_t fileSize) {
  OpenMovie open(path);
  if (!open.opened()) return;
  const qt::UniqueHandle data(NewHandle(0));
  for (long track = 1; track <= GetMovieTrackCount(open.movie()); ++track) {
    Media media = open.media(size_t(track));
    if (!media) continue;
    const SampleTable& samples = media->samples;
    for (uint32_t i = 0; i < samples.sampleCount(); ++i) {
      SampleLocation location;
      ASSERT_TRUE(samples.locate(i, location));
      const OSErr error = GetMediaSample(media, data.get(), 0, nullptr, TimeValue(samples.sampleTime(i)), nullptr,
                                         nullptr, nullptr, nullptr, 1, nullptr, nullptr);
      const bool whole = location.offset + location.size <= fileSize;
      EXPECT_EQ(error, whole ? noErr : eofErr) << "track " << track << ", sample " << i;
    }
  }
}

class CutFilesTest : public testing::TestWithParam<const char*> {};

TEST_P(CutFilesTest, ReportWhatTheyStillHold) {
  const std::vector<uint8_t> whole = testfiles::readAll(testfiles::movie(GetParam()));
  const Report full = reportOf(testfiles::movie(GetParam()));
  ASSERT_EQ(full.queried, 0);
  // The movie resource decides whether the cut opens; then its size and lengths stay.
  const bool fragmented = std::string(GetParam()).rfind("frag", 0) == 0;
  int64_t framesBefore = 0;
  for (int percent = 1; percent < 100; ++percent) {
    SCOPED_TRACE(std::to_string(percent) + "%");
    const size_t size = whole.size() * size_t(percent) / 100;
    const std::string path =
        testfiles::writeScratchFile("cut.mov", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
    const Report cut = reportOf(path);
    if (cut.opened != 0) continue;
    EXPECT_EQ(cut.queried, 0);
    const Outputs& o = cut.outputs;
    EXPECT_EQ(o.width, full.outputs.width);
    EXPECT_EQ(o.height, full.outputs.height);
    EXPECT_LE(cut.frames, full.frames);
    EXPECT_GE(cut.frames, framesBefore);
    framesBefore = cut.frames;
    if (o.videoTrack != kUntouchedTrack) {
      EXPECT_EQ(o.videoTrack, full.outputs.videoTrack);
      // A cut keeps what the frames left show: their rate stays, unless the
      // sound left is shorter by a whole second and sets the rate.
      const bool soundSetsRate = o.audioTrack != kUntouchedTrack && int(o.videoSeconds) > int(o.audioSeconds);
      if (!soundSetsRate) {
        EXPECT_NEAR(o.frameRate, full.outputs.frameRate, full.outputs.frameRate * 0.05);
      }
      // Fragments carry no length of their own: their media lasts as long as the samples left.
      if (!fragmented) {
        EXPECT_DOUBLE_EQ(o.videoSeconds, full.outputs.videoSeconds);
      }
    }
    if (o.audioTrack != kUntouchedTrack && !fragmented) {
      EXPECT_DOUBLE_EQ(o.audioSeconds, full.outputs.audioSeconds);
    }
    expectWholeSamplesOnly(path, size);
  }
}

INSTANTIATE_TEST_SUITE_P(MoviesFfmpegMade, CutFilesTest,
                         testing::Values("mp4v_sowt_faststart.mov", "jpeg_twos.mov", "avc1_bframes.mov",
                                         "frag_empty_moov.mov", "frag_base_moof.mov"),
                         [](const testing::TestParamInfo<const char*>& info) { return probe::testName(info.param); });

}  // namespace
