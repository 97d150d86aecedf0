// SPDX-License-Identifier: LGPL-2.1-or-later
// The video stream's steps: frame times, the end, what stop gives back,
// starts that must fail, and samples that cannot be decoded.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/image/graphics_world.h"
#include "tests/reader/video_decode.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

using videotest::DecodedVideo;

std::string handBuilt(const std::string& name, TimeScale movieScale, TrackLayout track) {
  testmovie::Movie layout;
  layout.timeScale = movieScale;
  layout.tracks = {std::move(track)};
  return testmovie::write(name, layout);
}

// `units` of `scale` in microseconds, rounded to the nearest.
int64_t microseconds(int64_t units, int64_t scale) { return (units * 2000000 + scale) / (2 * scale); }

// Each frame's start is its media time in microseconds, rounded once, and
// each ends where the next starts; `edit` is where its edit starts in the
// media (its movie start being 0).
void expectMediaTimes(const DecodedVideo& video, int64_t frameUnits, int64_t scale, int64_t edit = 0) {
  for (size_t n = 0; n < video.frames.size(); ++n) {
    EXPECT_EQ(video.frames[n].start, microseconds(frameUnits * int64_t(n), scale)) << n;
    EXPECT_EQ(video.frames[n].start + video.frames[n].duration,
              microseconds(frameUnits * int64_t(n + 1) + edit, scale) - microseconds(edit, scale))
        << n;
  }
}

TEST(VideoStreamTest, TimesAreTheMediasOwnWhereTheMovieCountsCoarser) {
  // Movie 600, media 3000, frames of 100 media units (20 movie units).
  const DecodedVideo video = videotest::decodeVideo(handBuilt("scale.mov", 600, testmovie::video(3000, 10, 100)));
  ASSERT_EQ(video.startResult, 0);
  ASSERT_EQ(video.frames.size(), 10u);
  expectMediaTimes(video, 100, 3000);
  EXPECT_EQ(video.results.back(), 1);  // k reached the frame count
  EXPECT_EQ(video.results.size(), 11u);
}

TEST(VideoStreamTest, EditedTrackKeepsTheFramesApartByTheirDuration) {
  // 25 frames a second, of which the edit skips the first three; movie 600.
  TrackLayout track = testmovie::video(2500, 10, 100);
  track.edits = std::vector<EditListEntry>{{600 * 7 / 25, 300, kFixedOne}};
  const DecodedVideo video = videotest::decodeVideo(handBuilt("edited.mov", 600, track));
  ASSERT_EQ(video.startResult, 0);
  ASSERT_EQ(video.frames.size(), 7u);
  expectMediaTimes(video, 100, 2500, 300);
}

// At 90 kHz 2^31 units pass in under 7 hours: frames after that keep their times.
TEST(VideoStreamTest, FrameTimesPast32Bits) {
  constexpr int64_t kFrame = 2100000000;  // units at 90000, whole movie units at 600: 6.5 hours
  const DecodedVideo video =
      videotest::decodeVideo(handBuilt("long_frames.mov", 600, testmovie::video(90000, 3, uint32_t(kFrame))));
  ASSERT_EQ(video.startResult, 0);
  ASSERT_EQ(video.frames.size(), 3u);
  expectMediaTimes(video, kFrame, 90000);
}

TEST(VideoStreamTest, UnevenScalesGiveTheMediaTimesToTheMicrosecond) {
  // Media 30000 with frames of 1001, at movie scales where each frame lasts
  // 20.02 and 33.367 units: the searches find the frames at movie times
  // rounded up, up to 1.6 ms late; their times stay the media's.
  for (const TimeScale movieScale : {600, 1000}) {
    SCOPED_TRACE(movieScale);
    const DecodedVideo video =
        videotest::decodeVideo(handBuilt("ntsc.mov", movieScale, testmovie::video(30000, 30, 1001)));
    ASSERT_EQ(video.frames.size(), 30u);
    expectMediaTimes(video, 1001, 30000);
  }
}

// A track of `count` '2vuy' pictures of 4 × 2.
TrackLayout uncompressed(uint32_t count) {
  TrackLayout track = testmovie::video(600, count, 20, 4, 2);
  track.descriptions[0].format = fourcc("2vuy");
  track.sampleSize = 16;
  return track;
}

// The movie with the luma of each picture set to `firstLuma` of its track
// plus the sample's number, so that each frame tells which samples were drawn.
std::string numberedSamples(const std::string& name, const testmovie::Movie& layout,
                            const std::vector<int>& firstLuma) {
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  size_t at = 8;  // after the 'mdat' header, which leads the file; the tracks' samples follow in order
  for (size_t t = 0; t < layout.tracks.size(); ++t)
    for (uint32_t n = 0; n < layout.tracks[t].durations.front().sampleCount; ++n, at += 16)
      for (size_t i = 0; i < 16; ++i) bytes[at + i] = i % 2 ? uint8_t(firstLuma[t] + int(n)) : 128;
  return testfiles::writeScratchFile(name, bytes);
}

TEST(VideoStreamTest, EditsChooseWhatIsDrawnAndWhen) {
  // Nothing for 40 units; samples 2 to 4; samples 0 and 1 at half speed; samples 2 and 3 again.
  testmovie::Movie layout;
  layout.tracks = {uncompressed(10)};
  layout.tracks[0].edits =
      std::vector<EditListEntry>{{40, -1, kFixedOne}, {60, 40, kFixedOne}, {80, 0, kFixedOne / 2}, {40, 40, kFixedOne}};
  const DecodedVideo video = videotest::decodeVideo(numberedSamples("edits.mov", layout, {10}));
  ASSERT_EQ(video.startResult, 0);
  struct Expected {
    int sample, start, end;  // movie time units
  };
  const Expected expected[] = {{2, 40, 60},   {3, 60, 80},   {4, 80, 100}, {0, 100, 140},
                               {1, 140, 180}, {2, 180, 200}, {3, 200, 220}};
  ASSERT_EQ(video.frames.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(video.frames[i].bytes[0], 10 + expected[i].sample) << "frame " << i;
    EXPECT_EQ(video.frames[i].start, microseconds(expected[i].start, 600)) << "frame " << i;
    EXPECT_EQ(video.frames[i].start + video.frames[i].duration, microseconds(expected[i].end, 600)) << "frame " << i;
  }
}

TEST(VideoStreamTest, TheNamedTrackAloneAtItsOwnTimes) {
  // Side by side in the box: 25 frames a second at media 600 on the left,
  // 10 a second at media 3000 on the right, which the attributes name. Its
  // frames come at its own times, and the other track is not drawn into them.
  testmovie::Movie layout;
  layout.tracks = {uncompressed(5), uncompressed(3)};
  layout.tracks[0].durations.front().sampleDuration = 24;
  layout.tracks[1].timeScale = 3000;
  layout.tracks[1].durations.front().sampleDuration = 300;
  layout.tracks[1].matrix[6] = 4 << 16;  // four pixels to the right
  const DecodedVideo video = videotest::decodeVideo(numberedSamples("two.mov", layout, {10, 50}));
  ASSERT_EQ(video.width, 8);
  ASSERT_EQ(video.timeScale, 3000);
  ASSERT_EQ(video.frames.size(), 3u);
  expectMediaTimes(video, 300, 3000);
  for (size_t n = 0; n < 3; ++n) {
    const std::vector<uint8_t>& y = video.frames[n].bytes;
    const auto own = uint8_t(50 + n), erased = uint8_t(235);  // QuickDraw's white background
    EXPECT_EQ(std::vector<uint8_t>(y.begin(), y.begin() + 8),
              (std::vector<uint8_t>{erased, erased, erased, erased, own, own, own, own}))
        << n;
  }
}

TEST(VideoStreamTest, StopGivesBackThePortTheWorldAndTheTime) {
  OpenMovie movie(testfiles::movie("jpeg.mov"));
  ASSERT_TRUE(movie.opened());
  ASSERT_TRUE(videotest::queryAttributes(movie.reader()));
  const MovieInfo& info = movie.reader().attributes().movieInfo;
  SetMovieTimeValue(movie.movie(), 77);
  CGrafPtr portBefore = nullptr, movieWorldBefore = nullptr;
  GDHandle deviceBefore = nullptr, movieDeviceBefore = nullptr;
  GetGWorld(&portBefore, &deviceBefore);
  GetMovieGWorld(movie.movie(), &movieWorldBefore, &movieDeviceBefore);

  ASSERT_EQ(movie.reader().startVideo(info), 0);
  CGrafPtr current = nullptr;
  GetGWorld(&current, nullptr);
  EXPECT_NE(current, portBefore);  // the picture buffer is the current port while the stream runs
  std::vector<uint8_t> frame(size_t(info.width) * info.height * 3 / 2);
  int32_t size = 0;
  int64_t start = -1, duration = 0;
  ASSERT_EQ(movie.reader().nextVideoFrame(0, frame.data(), size, start, duration), 0);
  EXPECT_EQ(start, 0);  // the sample that begins exactly at 0
  EXPECT_EQ(size, int32_t(frame.size()));
  EXPECT_EQ(movie.reader().nextVideoFrame(25, frame.data(), size, start, duration), 1);
  EXPECT_EQ(movie.reader().stopVideo(), 0);

  CGrafPtr portAfter = nullptr, movieWorldAfter = nullptr;
  GDHandle deviceAfter = nullptr, movieDeviceAfter = nullptr;
  GetGWorld(&portAfter, &deviceAfter);
  GetMovieGWorld(movie.movie(), &movieWorldAfter, &movieDeviceAfter);
  EXPECT_EQ(portAfter, portBefore);
  EXPECT_EQ(deviceAfter, deviceBefore);
  EXPECT_EQ(movieWorldAfter, movieWorldBefore);
  EXPECT_EQ(GetMovieTime(movie.movie(), nullptr), 77);
  EXPECT_EQ(movie.reader().stopVideo(), 0);  // a second stop finds nothing to release
}

TEST(VideoStreamTest, StartFailsWithoutAPictureToGive) {
  struct Case {
    const char* name;
    std::string path;
    int32_t widthChange;  // added to what the attribute query gave the host
  };
  TrackLayout noSize = testmovie::video(600, 3, 20);
  noSize.width = noSize.height = 0;
  TrackLayout huge = testmovie::video(600, 3, 20, 20000, 10);
  const Case cases[] = {
      {"no video track", testfiles::movie("sound_only.mov"), 0},
      {"a box of no size", handBuilt("nosize.mov", 600, noSize), 0},
      {"a box wider than 16384", handBuilt("huge.mov", 600, huge), 0},
      {"a box of another size than the host's", testfiles::movie("jpeg.mov"), 2},
  };
  for (const Case& c : cases) {
    OpenMovie movie(c.path);
    ASSERT_TRUE(movie.opened()) << c.name;
    videotest::queryAttributes(movie.reader());
    MovieInfo info = movie.reader().attributes().movieInfo;
    info.width += c.widthChange;
    CGrafPtr before = nullptr;
    GetGWorld(&before, nullptr);
    EXPECT_EQ(movie.reader().startVideo(info), -1) << c.name;
    EXPECT_EQ(movie.reader().stopVideo(), 0) << c.name;
    CGrafPtr after = nullptr;
    GetGWorld(&after, nullptr);
    EXPECT_EQ(after, before) << c.name;
  }
}

// The byte offsets and sizes of the video samples, as ffprobe gives them.
std::vector<std::pair<long, long>> videoPackets(const std::string& path) {
  std::vector<std::pair<long, long>> packets;
  FILE* pipe = popen(("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 '" + path +
                      "'").c_str(),
                     "r");
  long size = 0, pos = 0;
  while (pipe && std::fscanf(pipe, "%ld,%ld", &size, &pos) == 2) packets.emplace_back(pos, size);
  if (pipe) pclose(pipe);
  return packets;
}

std::string withDamagedSample(const std::string& name, const std::string& source, size_t sample) {
  std::vector<uint8_t> bytes = testfiles::readAll(testfiles::movie(source));
  const auto packets = videoPackets(testfiles::movie(source));
  EXPECT_GT(packets.size(), sample);
  if (packets.size() <= sample) return {};
  for (long i = 0; i < packets[sample].second; ++i) bytes[size_t(packets[sample].first + i)] = 0;
  return testfiles::writeScratchFile(name, bytes);
}

TEST(VideoStreamTest, ASampleThatCannotBeDecodedShowsThePictureBefore) {
  const DecodedVideo intact = videotest::decodeVideo(testfiles::movie("jpeg.mov"));
  const DecodedVideo damaged = videotest::decodeVideo(withDamagedSample("damaged.mov", "jpeg.mov", 5));
  ASSERT_EQ(damaged.frames.size(), intact.frames.size());
  for (size_t n = 0; n < intact.frames.size(); ++n) {
    EXPECT_EQ(damaged.frames[n].start, intact.frames[n].start);
    EXPECT_EQ(damaged.frames[n].bytes, intact.frames[n == 5 ? 4 : n].bytes) << n;
  }
}

TEST(VideoStreamTest, AFirstSampleThatCannotBeDecodedShowsBlack) {
  const DecodedVideo damaged = videotest::decodeVideo(withDamagedSample("damaged_first.mov", "jpeg.mov", 0));
  ASSERT_FALSE(damaged.frames.empty());
  const auto planes = videotest::planesOf(damaged.frames[0].bytes, damaged.width, damaged.height);
  EXPECT_EQ(planes.luma, std::vector<uint8_t>(planes.luma.size(), 16));
  EXPECT_EQ(planes.cb, std::vector<uint8_t>(planes.cb.size(), 128));
  EXPECT_EQ(planes.cr, std::vector<uint8_t>(planes.cr.size(), 128));
  EXPECT_NE(damaged.frames[1].bytes, damaged.frames[0].bytes);
}

TEST(VideoStreamTest, ASampleCutOffByTheFileEndShowsThePictureBefore) {
  // The movie resource comes first; the file ends inside the last video
  // sample. '2vuy' samples are read straight into the picture buffer.
  for (const char* file : {"video_jpeg_faststart.mov", "video_2vuy_faststart.mov"}) {
    const std::string source = testfiles::movie(file);
    const auto packets = videoPackets(source);
    ASSERT_GE(packets.size(), 3u) << file;
    std::vector<uint8_t> bytes = testfiles::readAll(source);
    bytes.resize(size_t(packets.back().first + packets.back().second / 2));
    const DecodedVideo cut = videotest::decodeVideo(testfiles::writeScratchFile("cut.mov", bytes));
    const DecodedVideo intact = videotest::decodeVideo(source);
    ASSERT_EQ(cut.frames.size(), intact.frames.size()) << file;
    const size_t last = cut.frames.size() - 1;
    EXPECT_EQ(cut.frames[last].bytes, intact.frames[last - 1].bytes) << file;
    EXPECT_EQ(cut.frames[last - 1].bytes, intact.frames[last - 1].bytes) << file;
  }
}

}  // namespace
