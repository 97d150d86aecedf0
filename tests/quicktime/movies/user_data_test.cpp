// SPDX-License-Identifier: LGPL-2.1-or-later
// The movie's user data items, as stored.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "tests/support/open_movie.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

TEST(UserDataTest, ItemsComeOutAsStored) {
  testmovie::Movie layout;
  // The play item stands between the two names, so a look-up that counted list positions instead
  // of items of the type would miss the second name.
  layout.userData = {{fourcc("name"), {'o', 'n', 'e'}}, {fourcc("play"), {2}}, {fourcc("name"), {'t', 'w', 'o'}}};
  TrackLayout track = testmovie::video(600, 1, 20);
  track.userData = {{fourcc("name"), {'t', 'r', 'k'}}};
  layout.tracks = {track};
  OpenMovie open(testmovie::write("user_data.mov", layout));
  ASSERT_TRUE(open.opened());
  UserData list = GetMovieUserData(open.movie());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountUserDataType(list, fourcc("name")), 2);
  EXPECT_EQ(CountUserDataType(list, fourcc("ctyp")), 0);
  const struct {
    OSType type;
    long index;
    long size;
    OSErr result;
    // The first three bytes of the buffer after the call; an x is a byte that was not written.
    std::string data;
  } cases[] = {
      {fourcc("name"), 0, 3, noErr, "one"},  // 0 names the first item too
      {fourcc("name"), 1, 3, noErr, "one"},
      {fourcc("name"), 2, 3, noErr, "two"},
      {fourcc("name"), 2, 2, noErr, "twx"},  // the first bytes only
      {fourcc("name"), 3, 3, userDataItemNotFound, "xxx"},
      {fourcc("name"), 1, 4, paramErr, "xxx"},  // more than the item holds
      {fourcc("ctyp"), 0, 3, userDataItemNotFound, "xxx"},
  };
  for (const auto& c : cases) {
    // Filled afresh for each case, so that nothing from the previous look-up remains. Four bytes
    // and the terminator leave room for the largest size asked for, 4.
    char buffer[5] = "xxxx";
    EXPECT_EQ(GetUserDataItem(list, buffer, c.size, c.type, c.index), c.result) << c.index;
    EXPECT_EQ(std::string(buffer, 3), c.data) << c.index;
  }
  char trackName[3] = {};
  EXPECT_EQ(GetUserDataItem(GetTrackUserData(open.track(1)), trackName, 3, fourcc("name"), 1), noErr);
  EXPECT_EQ(std::string(trackName, 3), "trk");
  EXPECT_EQ(GetMovieUserData(nullptr), nullptr);
  // Read straight after the call with the null movie, whose error it reports.
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST(UserDataTest, AnItemThatRunsPastItsListEndsIt) {
  testmovie::Movie layout;
  // The order matters: one good item before the play item that is damaged below, and one good item
  // after it.
  layout.userData = {{fourcc("name"), {'o', 'n', 'e'}}, {fourcc("play"), {2}}, {fourcc("AllF"), {1}}};
  layout.tracks = {testmovie::video(600, 1, 20)};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  // Makes the play item claim far more bytes than its list has.
  testatoms::putU32(bytes, testatoms::atomOffset(bytes, "play"), 0x7FFFFFF0);
  OpenMovie open(testfiles::writeScratchFile("user_data_past_end.mov", bytes));
  // The damage must not keep the movie from opening.
  ASSERT_TRUE(open.opened());
  UserData list = GetMovieUserData(open.movie());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountUserDataType(list, fourcc("name")), 1);  // read before the item that does not fit
  EXPECT_EQ(CountUserDataType(list, fourcc("play")), 0);
  // This item is intact, but reading stops at the one before it, so it is not found either.
  EXPECT_EQ(CountUserDataType(list, fourcc("AllF")), 0);
}

}  // namespace
