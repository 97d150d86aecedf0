// SPDX-License-Identifier: LGPL-2.1-or-later
// Drawing a movie at any time: jumps forwards and backwards give the same
// pictures as stepping through it in order, B-frames and edits included; a
// world that holds decoded pictures by reference gives the bytes that drawing
// them into '2vuy' and converting back gives.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/movies/movies.h"
#include "reader/frame_conversion.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"

namespace {

// A '2vuy' world of the movie's box that the movie draws into.
class DrawnMovie {
 public:
  explicit DrawnMovie(Movie movie, bool holdsPictures = false) : movie_(movie) {
    GetMovieBox(movie, &box_);
    rowBytes_ = long(box_.right - box_.left) * 2;
    pixels_.assign(size_t(rowBytes_) * size_t(box_.bottom - box_.top), 0);
    EXPECT_EQ(QTNewGWorldFromPtr(&world_, k2vuyPixelFormat, &box_, nullptr, nullptr, 0, pixels_.data(), rowBytes_),
              noErr);
    if (holdsPictures) qt::holdPicturesByReference(world_);
    SetMovieGWorld(movie, world_, GetGWorldDevice(world_));
  }
  ~DrawnMovie() {
    SetMovieGWorld(movie_, nullptr, nullptr);
    DisposeGWorld(world_);
  }

  std::vector<uint8_t> at(TimeValue time) {
    SetMovieTimeValue(movie_, time);
    MoviesTask(movie_, 0);
    EXPECT_EQ(GetMoviesError(), noErr) << "at " << time;
    return pixels_;
  }

  // The picture at `time` in the host's 4:2:0, and whether the world held it
  // by reference; `pixels`, when given, receives the world's pixels after,
  // drawn from the held picture if there was one.
  std::vector<uint8_t> frame420At(TimeValue time, bool& held, std::vector<uint8_t>* pixels) {
    SetMovieTimeValue(movie_, time);
    MoviesTask(movie_, 0);
    EXPECT_EQ(GetMoviesError(), noErr) << "at " << time;
    const int32_t w = box_.right - box_.left, h = box_.bottom - box_.top;
    std::vector<uint8_t> frame(size_t(frameSize420(w, h)));
    PixMapHandle map = GetGWorldPixMap(world_);
    held = qt::convertHeldTo420(map, frame.data());
    if (!held)
      convert2vuyTo420(reinterpret_cast<const uint8_t*>(GetPixBaseAddr(map)), rowBytes_, w, h, frame.data());
    if (pixels) {
      GetPixBaseAddr(map);
      *pixels = pixels_;
    }
    return frame;
  }

 private:
  Movie movie_;
  Rect box_;
  long rowBytes_ = 0;
  std::vector<uint8_t> pixels_;
  GWorldPtr world_ = nullptr;
};

// The times at which the movie's video samples start to show.
std::vector<TimeValue> sampleTimes(Movie movie) {
  std::vector<TimeValue> times;
  const OSType video = fourcc("vide");
  TimeValue time = 0;
  GetMovieNextInterestingTime(movie, nextTimeMediaSample | nextTimeEdgeOK, 1, &video, 0, 0, &time, nullptr);
  while (time >= 0) {
    times.push_back(time);
    GetMovieNextInterestingTime(movie, nextTimeMediaSample, 1, &video, time, 0, &time, nullptr);
  }
  return times;
}

TEST(MovieDrawingTest, JumpsShowWhatSteppingShows) {
  for (const char* file : {"video_avc1_bframes.mov", "avc1_edited.mov", "video_hvc1.mov", "mp4v.mov"}) {
    std::map<TimeValue, std::vector<uint8_t>> inOrder;
    std::vector<TimeValue> times;
    {
      OpenMovie opened(testfiles::movie(file));
      ASSERT_TRUE(opened.opened()) << file;
      times = sampleTimes(opened.movie());
      ASSERT_GE(times.size(), 8u) << file;
      DrawnMovie drawn(opened.movie());
      for (TimeValue t : times) inOrder[t] = drawn.at(t);
    }
    OpenMovie opened(testfiles::movie(file));
    DrawnMovie drawn(opened.movie());
    // Backwards from the end, then across the movie in strides, then the same frame twice.
    std::vector<size_t> order;
    for (size_t i = times.size(); i-- > 0;) order.push_back(i);
    for (size_t i = 1; i < times.size(); i += 3) order.push_back(i);
    order.push_back(times.size() / 2);
    order.push_back(times.size() / 2);
    for (size_t i : order) EXPECT_EQ(drawn.at(times[i]), inOrder[times[i]]) << file << " frame " << i;
    // A time within a frame shows that frame.
    EXPECT_EQ(drawn.at(times[3] + 1), inOrder[times[3]]) << file;
  }
}

struct HeldCase {
  const char* file;
  bool corpus;
  bool held;  // the world holds the decoder's pictures
};

// Every decoder output drawn upright at its size is held: 4:2:0 of 8 bits,
// whole or cropped by the decoder (H.264 and H.265 conformance windows, odd
// sizes with padded rows), 4:1:0, 4:1:1, 4:2:2 and 4:4:4 of 8 to 12 bits,
// full range, packed 4:2:2, RGB and palettes. A turn, or a clean aperture
// scaled to the box, is drawn.
const HeldCase kHeldCases[] = {
    {"video_hvc1.mov", false, true},
    {"video_hvc1_62x46.mov", false, true},
    {"video_avc1_bframes.mov", false, true},
    {"video_avc1_62x46.mov", false, true},
    {"mp4v.mov", false, true},
    {"video_mp4v_63x47.mov", false, true},
    {"video_h263.mov", false, true},
    {"video_hvc1_10bit.mov", false, true},
    {"apcn.mov", false, true},
    {"video_ap4h.mov", false, true},
    {"video_v210.mov", false, true},
    {"avc1_bframes.mov", false, true},
    {"jpeg.mov", false, true},
    {"video_jpeg_63x47.mov", false, true},
    {"video_jpeg420_63x47.mov", false, true},
    {"video_mjpa.mov", false, true},
    {"video_avdj.mov", false, true},
    {"video_dmb1.mov", false, true},
    {"svq1.mov", false, true},
    {"video_dvc.mov", false, true},
    {"2vuy.mov", false, false},  // its samples are copied straight into the pixels
    {"video_2vuy_63x47.mov", false, true},
    {"video_yuv2.mov", false, true},
    {"cvid.mov", false, true},
    {"video_cvid_grey.mov", false, true},
    {"rle.mov", false, true},
    {"video_rle_33x17.mov", false, true},
    {"raw.mov", false, true},
    {"video_png.mov", false, true},
    {"video_rpza.mov", false, true},
    {"video_smc.mov", false, true},
    {"video_raw_pal8.mov", false, true},
    {"video_avc1_rotate90.mov", false, false},
    {"vuo_16mm_h264_tmcd.mov", true, true},
    {"coremedia_avc_268x156_video_only.mov", true, true},
    {"qt7_xdcamex720p30_xdv1.mov", true, true},  // a clean aperture in a box of the coded size: all of it
    {"iphone_sideways_avc_aac_rot90.mov", true, false},
};

TEST(MovieDrawingTest, HeldPicturesGiveWhatDrawnPicturesGive) {
  for (const HeldCase& c : kHeldCases) {
    const std::string path = c.corpus ? testfiles::corpus(c.file) : testfiles::movie(c.file);
    if (path.empty()) continue;  // the corpus is not here
    OpenMovie plain(path), holding(path);
    ASSERT_TRUE(plain.opened() && holding.opened()) << c.file;
    const std::vector<TimeValue> times = sampleTimes(plain.movie());
    ASSERT_FALSE(times.empty()) << c.file;
    DrawnMovie drawn(plain.movie());
    DrawnMovie held(holding.movie(), true);
    Rect box;
    GetMovieBox(plain.movie(), &box);
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    // At most 30 frames of a corpus movie, and one jump back to the start.
    std::vector<TimeValue> order(times.begin(), times.begin() + long(std::min<size_t>(times.size(), 30)));
    order.push_back(times.front());
    for (size_t i = 0; i < order.size(); ++i) {
      const std::vector<uint8_t> pixels = drawn.at(order[i]);
      std::vector<uint8_t> expected(size_t(frameSize420(w, h)));
      convert2vuyTo420(pixels.data(), ptrdiff_t(w) * 2, w, h, expected.data());
      // Every other picture is left held when the next one is drawn.
      bool wasHeld = false;
      std::vector<uint8_t> heldPixels;
      EXPECT_EQ(held.frame420At(order[i], wasHeld, i % 2 ? &heldPixels : nullptr), expected)
          << c.file << " frame " << i;
      EXPECT_EQ(wasHeld, c.held) << c.file << " frame " << i;
      if (i % 2) {
        EXPECT_EQ(heldPixels, pixels) << c.file << " frame " << i;
      }
    }
  }
}

TEST(MovieDrawingTest, TimeAndWorldAreTheMovies) {
  OpenMovie opened(testfiles::movie("jpeg.mov"));
  ASSERT_TRUE(opened.opened());
  Movie movie = opened.movie();
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetMovieGWorld(movie, &port, &device);
  EXPECT_EQ(port, screenPort());
  EXPECT_EQ(device, mainDevice());
  SetMovieTimeValue(movie, -5);
  EXPECT_EQ(GetMovieTime(movie, nullptr), 0);
  SetMovieTimeValue(movie, 123);
  TimeRecord record;
  EXPECT_EQ(GetMovieTime(movie, &record), 123);
  EXPECT_EQ(record.value, 123);
  EXPECT_EQ(record.scale, GetMovieTimeScale(movie));
  SetMovieRate(movie, 0);
  EXPECT_EQ(GetMovieRate(movie), 0);
  MoviesTask(movie, 0);  // the screen: nothing to draw into
  EXPECT_EQ(GetMoviesError(), noErr);
  MoviesTask(nullptr, 0);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

// The drawn track must be one of the movie's video tracks; null draws them all again.
TEST(MovieDrawingTest, OnlyAVideoTrackOfTheMovieIsDrawnAlone) {
  OpenMovie sound(testfiles::movie("jpeg_twos.mov")), other(testfiles::movie("jpeg.mov"));
  ASSERT_TRUE(sound.opened() && other.opened());
  EXPECT_EQ(SetMovieDrawnTrack(sound.movie(), sound.track(1)), noErr);
  EXPECT_EQ(SetMovieDrawnTrack(sound.movie(), sound.track(2)), paramErr);  // the sound
  EXPECT_EQ(SetMovieDrawnTrack(sound.movie(), other.track(1)), paramErr);  // another movie's
  EXPECT_EQ(SetMovieDrawnTrack(sound.movie(), nullptr), noErr);
  EXPECT_EQ(SetMovieDrawnTrack(nullptr, nullptr), invalidMovie);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

}  // namespace
