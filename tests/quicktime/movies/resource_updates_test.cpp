// SPDX-License-Identifier: LGPL-2.1-or-later
// A movie being written keeps its resource up to date in the file: a copy
// taken at any moment between two calls (what a killed writer leaves) opens
// with the samples of its last update, also once the resource has outgrown
// the space reserved for it and moved behind the samples.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/qtml.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_description.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/media_layer.h"
#include "quicktime/movies/movies.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_files.h"

namespace {

// The visible top-level atoms of a file, by type, in order.
std::vector<std::string> topLevelTypes(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> types;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = (uint64_t(bytes[at]) << 24) | (uint64_t(bytes[at + 1]) << 16) | (uint64_t(bytes[at + 2]) << 8) |
                    bytes[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (size == 0) break;
    at += size_t(size);
  }
  return types;
}

// Sets QTPLUGIN_UPDATE_SECONDS; an empty value removes it.
void setUpdateSeconds(const char* value) {
#ifdef _WIN32
  _putenv_s("QTPLUGIN_UPDATE_SECONDS", value);
#else
  if (*value) {
    setenv("QTPLUGIN_UPDATE_SECONDS", value, 1);
  } else {
    unsetenv("QTPLUGIN_UPDATE_SECONDS");
  }
#endif
}

// Starts the toolbox and creates a movie file at `path`, its resource updated
// every `updateSeconds`.
void createMovie(const char* updateSeconds, const std::string& path, int16_t& file, Movie& movie) {
  setUpdateSeconds(updateSeconds);
  ASSERT_EQ(InitializeQTML(0), noErr);
  ASSERT_EQ(EnterMovies(), noErr);
  Str255 name;
  name[0] = uint8_t(path.size());
  std::memcpy(name + 1, path.data(), path.size());
  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, name, &spec), noErr);
  ASSERT_EQ(CreateMovieFile(&spec, 0, 0, createMovieFileDontCreateResFile, &file, &movie), noErr);
  setUpdateSeconds("");
}

// The description of 2 x 2 'raw ' pictures.
Handle rawDescription() {
  Handle description = NewHandleClear(sizeof(ImageDescription));
  auto* image = reinterpret_cast<ImageDescription*>(*description);
  image->idSize = sizeof(ImageDescription);
  image->cType = fourcc("raw ");
  image->width = image->height = 2;
  image->depth = 24;
  image->clutID = -1;
  return description;
}

// Closes the file and the toolbox again.
void closeMovie(int16_t file, Movie movie) {
  EXPECT_EQ(CloseMovieFile(file), noErr);
  DisposeMovie(movie);
  ExitMovies();
  TerminateQTML();
}

// Samples whose sizes vary (each adds a size to the resource), at 1000 a
// second after a first one of a second: the space reserved from the first
// sample's rate is soon outgrown, twice.
TEST(ResourceUpdatesTest, ACopyAtAnyMomentOpensWithItsLastUpdate) {
  int16_t file = 0;
  Movie movie = nullptr;
  const std::string path = testfiles::scratchDirectory() + "/growing.mov";
  ASSERT_NO_FATAL_FAILURE(createMovie("0.25", path, file, movie));
  Track track = NewMovieTrack(movie, 16 << 16, 16 << 16, 0);
  Media media = NewTrackMedia(track, fourcc("vide"), 1000, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  Handle description = rawDescription();
  Handle data = NewHandle(16);

  constexpr int kSamples = 12000;
  int lastSeen = 0;
  for (int i = 0; i < kSamples; ++i) {
    const long size = 12 + (i % 2) * 4;  // a 2 x 2 picture, with or without padding
    ASSERT_EQ(AddMediaSample(media, data, 0, size, i == 0 ? 1000 : 1,
                             reinterpret_cast<SampleDescriptionHandle>(description), 1, 0, nullptr),
              noErr);
    if (i % 1500 != 1499) continue;
    // What a writer killed now leaves behind.
    const std::string copy = testfiles::writeScratchFile("copy.mov", testfiles::readAll(path));
    OpenMovie opened(copy);
    ASSERT_TRUE(opened.opened()) << "after sample " << i;
    const long seen = GetMediaSampleCount(opened.media(1));
    // At most a period (250 samples) and the sample being added are missing.
    EXPECT_GE(seen, i + 1 - 251) << "after sample " << i;
    EXPECT_GE(seen, lastSeen);
    lastSeen = int(seen);
    std::vector<std::string> types = topLevelTypes(testfiles::readAll(copy));
    EXPECT_EQ(std::count(types.begin(), types.end(), "moov"), 1) << "after sample " << i;
    EXPECT_EQ(types.back(), "mdat");
  }
  ASSERT_EQ(EndMediaEdits(media), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), 0x10000), noErr);
  ASSERT_EQ(AddMovieResource(movie, file, nullptr, nullptr), noErr);
  closeMovie(file, movie);
  DisposeHandle(data);
  DisposeHandle(description);

  // The space moved at least twice: an 'mdat' before each move and one after
  // the last, the old spaces free, one 'moov' in the last space.
  const std::vector<std::string> types = topLevelTypes(testfiles::readAll(path));
  EXPECT_GE(std::count(types.begin(), types.end(), "mdat"), 3);
  EXPECT_EQ(std::count(types.begin(), types.end(), "moov"), 1);
  OpenMovie finished(path);
  ASSERT_TRUE(finished.opened());
  EXPECT_EQ(GetMediaSampleCount(finished.media(1)), kSamples);
}

// Media of a very high rate reserve no more than two slots of 4 MiB, which a
// 32-bit host can afford (the space grows later when needed).
TEST(ResourceUpdatesTest, AHighRateReservesABoundedSpace) {
  int16_t file = 0;
  Movie movie = nullptr;
  const std::string path = testfiles::scratchDirectory() + "/fast.mov";
  ASSERT_NO_FATAL_FAILURE(createMovie("2", path, file, movie));
  Media media = NewTrackMedia(NewMovieTrack(movie, 16 << 16, 16 << 16, 0), fourcc("vide"), 100000, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  Handle description = rawDescription();
  Handle data = NewHandle(12);
  ASSERT_EQ(AddMediaSample(media, data, 0, 12, 1, reinterpret_cast<SampleDescriptionHandle>(description), 1, 0, nullptr),
            noErr);
  EXPECT_LE(testfiles::readAll(path).size(), size_t(8) << 20 | 4096);
  closeMovie(file, movie);
  DisposeHandle(data);
  DisposeHandle(description);
}

// A movie written without updates is laid out as before: 'ftyp', 'wide', 'mdat', 'moov'.
TEST(ResourceUpdatesTest, NoUpdatesLeaveNoReservedSpace) {
  int16_t file = 0;
  Movie movie = nullptr;
  const std::string path = testfiles::scratchDirectory() + "/plain.mov";
  ASSERT_NO_FATAL_FAILURE(createMovie("0", path, file, movie));
  ASSERT_EQ(AddMovieResource(movie, file, nullptr, nullptr), noErr);
  closeMovie(file, movie);
  EXPECT_EQ(topLevelTypes(testfiles::readAll(path)), (std::vector<std::string>{"ftyp", "wide", "mdat", "moov"}));
}

}  // namespace
