// SPDX-License-Identifier: LGPL-2.1-or-later
// Media handlers and the names of the media they handle.
#include <string>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_movie.h"

namespace {

// Writes a movie of four tracks, opens it and asks each track's media handler for its name. A type
// without a known name, here 'meta', must still succeed and give an empty string.
TEST(MediaHandlerTest, NamesTheMediaOfTheTypesItKnows) {
  testmovie::Movie layout;
  TrackLayout other = testmovie::timecode(600, 100);
  other.mediaType = fourcc("meta");
  layout.tracks = {testmovie::video(600, 1, 20), testmovie::sound(44100, 1, testmovie::soundDescription(fourcc("twos"), 1, 16, 44100)),
                 testmovie::timecode(600, 100), other};
  OpenMovie open(testmovie::write("handlers.mov", layout));
  ASSERT_TRUE(open.opened());
  const char* expected[] = {"Video", "Sound", "Timecode", ""};
  for (size_t number = 1; number <= 4; ++number) {
    // The length byte of 99 and the language of -1 expose a call that writes neither, which
    // matters most for the fourth track, whose expected name is empty.
    Str255 name = {99};
    long language = -1;
    EXPECT_EQ(MediaGetName(GetMediaHandler(open.media(number)), name, 0, &language), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), expected[number - 1]);
    EXPECT_EQ(language, 0);
  }
  EXPECT_EQ(GetMediaHandler(nullptr), nullptr);
  Str255 name;
  EXPECT_EQ(MediaGetName(nullptr, name, 0, nullptr), paramErr);
}

}  // namespace
