// Drawing a movie at any time: jumps forwards and backwards give the same
// pictures as stepping through it in order, B-frames and edits included.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/graphics_world.h"
#include "quicktime/movies/movies.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"

namespace {

// A '2vuy' world of the movie's box that the movie draws into.
class DrawnMovie {
 public:
  explicit DrawnMovie(Movie movie) : movie_(movie) {
    GetMovieBox(movie, &box_);
    rowBytes_ = long(box_.right - box_.left) * 2;
    pixels_.assign(size_t(rowBytes_) * size_t(box_.bottom - box_.top), 0);
    EXPECT_EQ(QTNewGWorldFromPtr(&world_, k2vuyPixelFormat, &box_, nullptr, nullptr, 0, pixels_.data(), rowBytes_),
              noErr);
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

}  // namespace
