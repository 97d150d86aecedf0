// SPDX-License-Identifier: LGPL-2.1-or-later
// The picture that the track's box shows, against ffmpeg's picture (cropped
// where the box shows less than the coded picture): a box of the coded size
// shows every coded pixel, whatever clean aperture the description gives; a
// box of the clean aperture's size shows the aperture, unscaled; an IMX box
// shows the rows below the vertical blanking that IMX codes above the frame.
// The movies are ffmpeg's DV, MPEG-2 and IMX, with a 'clap' patched into the
// description and the track header's size patched to the box.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reader/video_decode.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

// Inserts `atom` at the end of the first sample description of type
// `entry`, growing the atoms around it. The movie's samples lie before its
// 'moov' (as ffmpeg writes it), so no chunk offset moves.
bool insertIntoDescription(std::vector<uint8_t>& file, const char* entry, const std::vector<uint8_t>& atom) {
  static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl"};
  std::vector<size_t> around;
  size_t at = 0, end = file.size();
  while (at + 8 <= end) {
    const size_t size = testatoms::getU32(file, at);
    if (size < 8 || at + size > end) return false;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const bool container = std::find_if(std::begin(kContainers), std::end(kContainers),
                                        [&](const char* c) { return type == c; }) != std::end(kContainers);
    if (container || type == "stsd") {
      around.push_back(at);
      end = at + size;
      at += container ? 8 : 16;  // a description table has its version, flags and count first
      continue;
    }
    if (type == entry && !around.empty() && std::memcmp(&file[around.back() + 4], "stsd", 4) == 0) {
      around.push_back(at);
      file.insert(file.begin() + long(at + size), atom.begin(), atom.end());
      for (const size_t outer : around) testatoms::putU32(file, outer, testatoms::getU32(file, outer) + uint32_t(atom.size()));
      return true;
    }
    at += size;
  }
  return false;
}

// A 'clap' of a `width` x `height` aperture in the middle of the picture.
std::vector<uint8_t> clap(int32_t width, int32_t height) {
  std::vector<uint8_t> payload;
  for (const uint32_t v : {uint32_t(width), 1u, uint32_t(height), 1u, 0u, 1u, 0u, 1u}) {
    const std::vector<uint8_t> bytes = testatoms::u32Bytes(v);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }
  return testatoms::makeAtom("clap", payload);
}

// The track header's width and height (16.16), as a version 0 header holds them.
void setTrackSize(std::vector<uint8_t>& file, int32_t width, int32_t height) {
  const size_t tkhd = testatoms::atomOffset(file, "tkhd");
  testatoms::putU32(file, tkhd + 84, uint32_t(width) << 16);
  testatoms::putU32(file, tkhd + 88, uint32_t(height) << 16);
}

struct BoxCase {
  const char* name;
  const char* ffmpeg;  // makes the movie; "%s" is its path
  const char* entry;   // the description's type
  int32_t clapWidth, clapHeight;  // 0: no 'clap'
  int32_t boxWidth, boxHeight;
  const char* crop;  // ffmpeg's filter for the picture the box shows, "" for the whole one
};

const BoxCase kCases[] = {
    {"dv_clap_box_coded", "-f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.07 -c:v dvvideo -pix_fmt yuv411p",
     "dvc ", 704, 480, 720, 480, ""},
    {"dv_clap_box_clean", "-f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.07 -c:v dvvideo -pix_fmt yuv411p",
     "dvc ", 704, 480, 704, 480, "crop=704:480:8:0"},
    {"mpeg2_clap_box_coded", "-f lavfi -i testsrc=size=1280x720:rate=30:duration=0.07 -c:v mpeg2video -tag:v xdv1",
     "xdv1", 1248, 702, 1280, 720, ""},
    {"mpeg2_clap_box_clean", "-f lavfi -i testsrc=size=1280x720:rate=30:duration=0.07 -c:v mpeg2video -tag:v xdv1",
     "xdv1", 1248, 702, 1248, 702, "crop=1248:702:16:9:exact=1"},
    {"imx_625", "-f lavfi -i testsrc=size=720x608:rate=25:duration=0.08 -c:v mpeg2video -pix_fmt yuv422p -tag:v mx5p",
     "mx5p", 0, 0, 720, 576, "crop=720:576:0:32"},
};

class PictureBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(PictureBoxTest, TheBoxShowsFfmpegsPictureAsTheRuleCropsIt) {
  const BoxCase& c = GetParam();
  const std::string made = testfiles::scratchDirectory() + "/" + c.name + "_made.mov";
  probe::run(std::string("ffmpeg -nostdin -v error -y ") + c.ffmpeg + " '" + made + "'");
  std::vector<uint8_t> file = testfiles::readAll(made);
  ASSERT_FALSE(file.empty());
  if (c.clapWidth > 0) {
    ASSERT_TRUE(insertIntoDescription(file, c.entry, clap(c.clapWidth, c.clapHeight)));
  }
  setTrackSize(file, c.boxWidth, c.boxHeight);
  const std::string path = testfiles::writeScratchFile(std::string(c.name) + ".mov", file);

  const videotest::DecodedVideo ours = videotest::decodeVideo(path);
  ASSERT_TRUE(ours.opened);
  ASSERT_EQ(ours.startResult, 0);
  ASSERT_EQ(ours.width, c.boxWidth);
  ASSERT_EQ(ours.height, c.boxHeight);
  // ffmpeg's reader keeps the coded size and ignores the box: its picture, cropped as the rule says.
  const auto theirs = videotest::ffmpegFrames(made, c.boxWidth, c.boxHeight, "uyvy422", nullptr, c.crop);
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.frames.size(), theirs.size());
  double least = 99;
  for (size_t i = 0; i < theirs.size(); ++i)
    least = std::min(least, videotest::psnr(videotest::planesOf(ours.frames[i].bytes, c.boxWidth, c.boxHeight).luma,
                                            videotest::planesOf(theirs[i], c.boxWidth, c.boxHeight).luma));
  EXPECT_GE(least, 40.0);
  std::printf("%s: luma %.1f dB\n", c.name, least);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PictureBoxTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
