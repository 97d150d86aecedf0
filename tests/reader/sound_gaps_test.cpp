// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound whose decode times leave gaps between the frames its packets decode
// to: movies without an edit list, as ffmpeg's writer makes them beside a
// picture with B-frames (the first packet lasts the picture's delay, its
// frames far fewer) and as GStreamer's muxers copy them, and Vorbis, whose
// first packet decodes to nothing. Each frame plays at its own time, silence
// fills the gaps, as FFmpeg and GStreamer place them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reader/sound_decode.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

struct GapCase {
  const char* name;
  const char* make;  // the command that makes the movie, with {in} for the ffmpeg movie it may copy and {out}
  const char* from;  // the ffmpeg case a GStreamer case copies; null for ffmpeg's own
  bool exact;        // the same decoder and samples as ffmpeg's
};

const char* const kPicture = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.5";
const char* const kTone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5";
const char* const kCoding = "-c:v libx264 -preset ultrafast -bf 2 -ac 2";

const GapCase kCases[] = {
    {"aac", "-c:a aac -use_editlist 0", nullptr, false},
    {"mp3", "-c:a libmp3lame -use_editlist 0", nullptr, false},
    {"alac", "-c:a alac -use_editlist 0", nullptr, true},
    {"ima4", "-c:a adpcm_ima_qt -use_editlist 0", nullptr, true},
    {"qtmux_aac", "qtdemux name=d qtmux name=m ! filesink location={out} d.video_0 ! queue ! m.video_0 "
                  "d.audio_0 ! queue ! aacparse ! m.audio_0", "aac", false},
    {"mp4mux_fragments_aac", "qtdemux name=d mp4mux name=m fragment-duration=200 ! filesink location={out} "
                             "d.video_0 ! queue ! m.video_0 d.audio_0 ! queue ! aacparse ! m.audio_0", "aac", false},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

std::string moviePath(const std::string& name) { return testfiles::scratchDirectory() + "/gap_" + name + ".mov"; }

std::string makeMovie(const GapCase& c) {
  const std::string out = moviePath(c.name);
  std::string command;
  if (c.from) {
    command = "timeout 60 gst-launch-1.0 -q filesrc location='" + moviePath(c.from) + "' ! " +
              replaced(c.make, "{out}", "'" + out + "'");
  } else {
    command = std::string("ffmpeg -nostdin -v error -y ") + kPicture + " " + kTone + " " + kCoding + " " + c.make +
              " '" + out + "'";
  }
  return std::system(command.c_str()) == 0 ? out : std::string();
}

// GStreamer's decode, its gaps filled by audiorate: it ends where the media does.
std::vector<uint8_t> gstreamerPresented(const std::string& path) {
  const std::string text = probe::run("timeout 60 gst-launch-1.0 -q filesrc location='" + path +
                                      "' ! qtdemux name=d d.audio_0 ! decodebin ! audioconvert dithering=none "
                                      "noise-shaping=none ! audiorate tolerance=0 ! audio/x-raw,format=S16LE ! "
                                      "fdsink fd=1");
  return {text.begin(), text.end()};
}

// Whether ffmpeg's frames leave a gap: a frame that starts after the one
// before it ends, or a first one that starts after 0.
bool framesLeaveAGap(const std::string& path) {
  const std::string text = probe::run("ffprobe -v error -select_streams a:0 -show_entries frame=pts,nb_samples "
                                      "-of csv=p=0 '" + path + "'");
  int64_t end = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t line = text.find('\n', at);
    const std::string entry = text.substr(at, line - at);
    at = line == std::string::npos ? text.size() : line + 1;
    const size_t comma = entry.find(',');
    if (comma == std::string::npos) continue;
    const int64_t pts = std::stoll(entry.substr(0, comma));
    if (pts > end) return true;
    end = pts + std::stoll(entry.substr(comma + 1));
  }
  return false;
}

// The largest difference between two runs of 16-bit samples over the first
// `count`, in units of the last bit.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t count) {
  int worst = 0;
  for (size_t i = 0; i < count; ++i) {
    int16_t x = 0, y = 0;
    std::memcpy(&x, a.data() + 2 * i, 2);
    std::memcpy(&y, b.data() + 2 * i, 2);
    worst = std::max(worst, std::abs(int(x) - int(y)));
  }
  return worst;
}

class SoundGapsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const GapCase& c : kCases) made_.push_back(makeMovie(c));
  }
  static std::vector<std::string> made_;
};
std::vector<std::string> SoundGapsTest::made_;

TEST_F(SoundGapsTest, EachFramePlaysAtItsTimeWithSilenceInTheGaps) {
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const GapCase& c = kCases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = made_[i];
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(framesLeaveAGap(path)) << "the movie has no gap to play";
    const DecodedSound decoded = decodeSound(path);
    ASSERT_EQ(decoded.startResult, 0);
    EXPECT_EQ(decoded.endResult, 1);
    ASSERT_EQ(decoded.track.bitsPerSample, 16);
    // The blocks follow each other, the silence counted.
    uint64_t frame = 0;
    for (size_t b = 0; b < decoded.blockSizes.size(); ++b) {
      EXPECT_EQ(decoded.blockFirstFrames[b], frame);
      frame += uint64_t(decoded.blockSizes[b]) / (2 * uint64_t(decoded.track.channels));
    }
    const std::vector<uint8_t> ffmpeg = ffmpegPresentedSound(path);
    EXPECT_EQ(decoded.pcm.size(), ffmpeg.size());
    const size_t common = std::min(decoded.pcm.size(), ffmpeg.size()) / 2;
    EXPECT_LE(largestDifference(decoded.pcm, ffmpeg, common), c.exact ? 0 : 2);
    // GStreamer places the same frames at the same times, up to the media's end.
    if (c.from) {
      const std::vector<uint8_t> gstreamer = gstreamerPresented(path);
      ASSERT_GT(gstreamer.size(), 0u);
      ASSERT_LE(gstreamer.size(), decoded.pcm.size());
      EXPECT_LE(largestDifference(decoded.pcm, gstreamer, gstreamer.size() / 2), 2);
    }
  }
}

// Vorbis' first packet only primes the decoder: its time passes as silence,
// and the frames of the second packet start where ffmpeg puts them.
TEST(VorbisGapTest, TheFirstPacketsTimeIsSilence) {
  const std::string path = testfiles::scratchDirectory() + "/vorbis_noedit.mov";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y " + std::string(kTone) +
                         " -ac 2 -c:a libvorbis -use_editlist 0 '" + path + "'").c_str()),
            0);
  ASSERT_TRUE(framesLeaveAGap(path));
  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  const std::vector<uint8_t> ffmpeg = ffmpegPresentedSound(path);
  EXPECT_EQ(decoded.pcm.size(), ffmpeg.size());
  EXPECT_LE(largestDifference(decoded.pcm, ffmpeg, std::min(decoded.pcm.size(), ffmpeg.size()) / 2), 2);
}

// A fragmented movie whose decode times jump between two fragments, as a
// recording with a dropout has them: the sound plays on through the gap as
// silence, to the end, as ffmpeg places it (ffmpeg's movie, the decode times
// of its later fragments moved on by 0.3 s).
TEST(FragmentGapTest, TheSoundPlaysThroughAGapBetweenFragments) {
  const std::string made = testfiles::scratchDirectory() + "/fragments.mov";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 "
                         "-c:a pcm_s16le -movflags frag_keyframe+empty_moov -frag_duration 100000 '" + made + "'")
                            .c_str()),
            0);
  std::vector<uint8_t> bytes = testfiles::readAll(made);
  const std::string tfdt = "tfdt";
  int fragment = 0;
  for (auto at = std::search(bytes.begin(), bytes.end(), tfdt.begin(), tfdt.end()); at != bytes.end();
       at = std::search(at + 4, bytes.end(), tfdt.begin(), tfdt.end())) {
    // From the fourth fragment on; version 0 holds the time in 32 bits, 1 in 64.
    if (++fragment < 4) continue;
    const size_t offset = size_t(at - bytes.begin()) + 8 + (*(at + 4) == 1 ? 4 : 0);
    uint32_t time = 0;
    for (size_t i = 0; i < 4; ++i) time = time << 8 | bytes[offset + i];
    time += 2400;
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(time >> (24 - 8 * i));
  }
  ASSERT_GT(fragment, 4);
  const std::string path = testfiles::writeScratchFile("fragments_gap.mov", bytes);
  ASSERT_TRUE(framesLeaveAGap(path));
  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  const std::vector<uint8_t> ffmpeg = ffmpegPresentedSound(path);
  EXPECT_EQ(decoded.pcm.size(), size_t(8000 + 2400) * 2);
  EXPECT_TRUE(decoded.pcm == ffmpeg) << "the samples differ";
}

}  // namespace
