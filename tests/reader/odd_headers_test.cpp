// SPDX-License-Identifier: LGPL-2.1-or-later
// Headers that real files get wrong or stretch: a movie time scale of 0, a
// second 'mvhd', a 'moov' wrapped in another or freed in place, user data
// that runs past its parent, and durations past 32 bits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/atom_bytes.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

using testatoms::atomOffset;
using testatoms::getU32;
using testatoms::putU32;

Outputs query(const std::vector<uint8_t>& bytes) {
  const std::string path = testfiles::writeScratchFile("odd.mov", bytes);
  Outputs outputs;
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0);
  EXPECT_EQ(outputs.decoderQuery(), 0);
  QT_CODEC_release();
  return outputs;
}

// 60 frames a second for one second, with an edit list, and a user data item.
std::vector<uint8_t> plainMovie() {
  testmovie::Movie layout;
  testmovie::Track video = testmovie::video(600, 60, 10);
  video.edits = {{{600, 0, kFixedOne}}};
  layout.tracks = {video};
  layout.userData = {{fourcc("name"), {'M', 'v'}}};
  return testmovie::bytes(layout);
}

std::vector<uint8_t> withMovieTimeScale(std::vector<uint8_t> bytes, uint32_t scale) {
  putU32(bytes, atomOffset(bytes, "mvhd") + 20, scale);
  return bytes;
}

// The 'moov' (the file's last atom) with `before` inserted ahead of its children.
std::vector<uint8_t> withLeadingChild(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& before) {
  const size_t moov = atomOffset(bytes, "moov");
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(moov + 8));
  out.insert(out.end(), before.begin(), before.end());
  out.insert(out.end(), bytes.begin() + std::ptrdiff_t(moov + 8), bytes.end());
  putU32(out, moov, uint32_t(out.size() - moov));
  return out;
}

std::vector<uint8_t> withSecondMovieHeader(const std::vector<uint8_t>& bytes, uint32_t firstScale) {
  const size_t mvhd = atomOffset(bytes, "mvhd");
  const std::vector<uint8_t> header(bytes.begin() + std::ptrdiff_t(mvhd),
                                    bytes.begin() + std::ptrdiff_t(mvhd + getU32(bytes, mvhd)));
  return withLeadingChild(bytes, withMovieTimeScale(header, firstScale));
}

std::vector<uint8_t> wrappedInMoov(const std::vector<uint8_t>& bytes) {
  const size_t moov = atomOffset(bytes, "moov");
  const std::vector<uint8_t> inner(bytes.begin() + std::ptrdiff_t(moov), bytes.end());
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(moov));
  const std::vector<uint8_t> outer = testatoms::makeAtom("moov", inner);
  out.insert(out.end(), outer.begin(), outer.end());
  return out;
}

// The 'moov' renamed, as editors free a movie resource they replace.
std::vector<uint8_t> renamedMovie(std::vector<uint8_t> bytes, const char* type) {
  std::copy_n(type, 4, bytes.begin() + std::ptrdiff_t(atomOffset(bytes, "moov") + 4));
  return bytes;
}

// A freed copy of the 'moov' (with another time scale) ahead of the real one.
std::vector<uint8_t> withFreedOldMovie(const std::vector<uint8_t>& bytes) {
  const size_t moov = atomOffset(bytes, "moov");
  std::vector<uint8_t> old = renamedMovie(withMovieTimeScale(bytes, 1000), "free");
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(moov));
  out.insert(out.end(), old.begin() + std::ptrdiff_t(moov), old.end());
  out.insert(out.end(), bytes.begin() + std::ptrdiff_t(moov), bytes.end());
  return out;
}

std::vector<uint8_t> withUserDataPastItsParent(std::vector<uint8_t> bytes) {
  const size_t udta = atomOffset(bytes, "udta");
  putU32(bytes, udta, getU32(bytes, udta) + 100);
  return bytes;
}

TEST(OddHeadersTest, ReadAsThePlainMovie) {
  const Outputs plain = query(plainMovie());
  ASSERT_DOUBLE_EQ(plain.frameRate, 60.0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // The edit list counts in the scale the header lacks, so the media plays once.
      {"a movie time scale of 0", withMovieTimeScale(plainMovie(), 0)},
      {"a movie time scale past 2^31", withMovieTimeScale(plainMovie(), 0x80000000)},
      {"two 'mvhd', the first with a time scale of 0", withSecondMovieHeader(plainMovie(), 0)},
      {"a 'moov' wrapped in a 'moov'", wrappedInMoov(plainMovie())},
      {"a 'udta' that runs past its 'moov'", withUserDataPastItsParent(plainMovie())},
      {"the only 'moov' freed as a 'free'", renamedMovie(plainMovie(), "free")},
      {"the only 'moov' freed as a 'hoov'", renamedMovie(plainMovie(), "hoov")},
      {"a freed old 'moov' ahead of the real one", withFreedOldMovie(plainMovie())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(query(c.bytes).same(plain, true));
  }
}

// Long recordings pass 2^31 units of a fine time scale, and version 1 headers
// hold durations of 64 bits: the lengths and the rate come from them whole.
TEST(OddHeadersTest, DurationsPast32BitsAreReportedWhole) {
  const struct {
    const char* name;
    testmovie::Track video;
    double seconds;
    double frameRate;
  } cases[] = {
      {"7 hours at 90 kHz, one frame an hour", testmovie::video(90000, 7, 3600 * 90000), 7 * 3600.0, 7.0 / 25200},
      {"2 frames in a media of 2^40 units", [] {
         testmovie::Track track = testmovie::video(600, 2, 300);
         track.mediaDuration = uint64_t(1) << 40;
         return track;
       }(),
       // The rate is the frames over the time they show, as for any edit that runs past its samples.
       double(uint64_t(1) << 40) / 600, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = {c.video};
    const Outputs o = query(testmovie::bytes(layout));
    EXPECT_DOUBLE_EQ(o.videoSeconds, c.seconds);
    EXPECT_DOUBLE_EQ(o.frameRate, c.frameRate);
  }
}

}  // namespace
