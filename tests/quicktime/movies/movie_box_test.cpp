// SPDX-License-Identifier: LGPL-2.1-or-later
// GetMovieBox: the enabled visual tracks united through track and movie matrices.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_movie.h"

namespace {

// Checks the box of movies built from tracks of a chosen size, matrix and enabled state. Each case
// is laid out, written to a file and opened again before its box is asked for. The box is compared
// as an array of top, left, bottom and right, so one expectation covers the four sides.
std::array<int, 4> sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

TrackLayout sized(uint16_t width, uint16_t height, Matrix matrix = kIdentityMatrix, bool enabled = true) {
  TrackLayout track = testmovie::video(600, 1, 20, width, height);
  track.matrix = matrix;
  track.enabled = enabled;
  return track;
}

struct BoxCase {
  const char* name;
  std::vector<TrackLayout> tracks;
  Matrix movieMatrix;
  std::array<int, 4> box;  // top, left, bottom, right
};

TEST(MovieBoxTest, UnitesTheEnabledTracksThroughTheirMatrices) {
  // Here x' = 120 - y and y' = x, so 160 x 120 becomes 120 wide and 160 high; without the shift by
  // 120, x would run from -120 to 0.
  const Matrix turned = {0, kFixedOne, 0, -kFixedOne, 0, 0, 120 * kFixedOne, 0, 0x40000000};  // 90°, moved back into view
  // The second track then covers x from 160 to 320, which makes the union with the first 320 wide.
  const Matrix movedRight = {kFixedOne, 0, 0, 0, kFixedOne, 0, 160 * kFixedOne, 0, 0x40000000};
  const Matrix doubled = {2 * kFixedOne, 0, 0, 0, 2 * kFixedOne, 0, 0, 0, 0x40000000};
  const std::vector<BoxCase> cases = {
      {"one track", {sized(160, 120)}, kIdentityMatrix, {0, 0, 120, 160}},
      {"a track turned by its matrix, as a phone records", {sized(160, 120, turned)}, kIdentityMatrix,
       {0, 0, 160, 120}},
      {"a disabled track takes no room", {sized(160, 120), sized(640, 480, kIdentityMatrix, false)},
       kIdentityMatrix, {0, 0, 120, 160}},
      {"two tracks side by side", {sized(160, 120), sized(160, 120, movedRight)}, kIdentityMatrix,
       {0, 0, 120, 320}},
      {"a sound track has no size", {testmovie::sound(44100, 10, testmovie::soundDescription(fourcc("twos"), 2, 16, 44100))},
       kIdentityMatrix, {0, 0, 0, 0}},
      {"the movie's matrix applies to the union", {sized(160, 120)}, doubled, {0, 0, 240, 320}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = c.tracks;
    layout.matrix = c.movieMatrix;
    OpenMovie open(testmovie::write("box.mov", layout));
    ASSERT_TRUE(open.opened());
    Rect box;
    GetMovieBox(open.movie(), &box);
    // GetMovieBox returns no result, so its success is read from the recorded error.
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(sides(box), c.box);
  }
}

TEST(MovieBoxTest, NullArgumentsRecordAnError) {
  Rect box;
  GetMovieBox(nullptr, &box);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

}  // namespace
