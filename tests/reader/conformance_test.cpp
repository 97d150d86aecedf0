// SPDX-License-Identifier: LGPL-2.1-or-later
// `qtplug compare --decode` over the movies that ffmpeg makes for the tests
// (every codec it writes of the reading list, plain, faststart, fragmented,
// edited, several tracks, odd sizes and rates) and over the sample corpus
// when it is there: each aspect of each movie (its attributes against
// ffprobe; its frames, times, pictures and sound against ffmpeg's decode)
// agrees, or is in tests/conformance/known_differences.tsv with the reason.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

// The aspects a movie is judged in, named as the conformance report's columns.
const char* const kAspects[] = {"attributes",    "video frames", "video times", "pictures",
                                "sound samples", "sound times",  "sound blocks"};

// The aspects known to differ, as "file: aspect", each with its reason.
std::map<std::string, std::string> knownDifferences() {
  std::map<std::string, std::string> known;
  std::ifstream table(QTPLUGIN_KNOWN_DIFFERENCES);
  EXPECT_TRUE(table.is_open()) << QTPLUGIN_KNOWN_DIFFERENCES;
  for (std::string line; std::getline(table, line);) {
    const size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
    if (line.empty() || line[0] == '#' || second == std::string::npos) continue;
    std::istringstream files(line.substr(0, tab));
    for (std::string file; files >> file;) {
      std::istringstream aspects(line.substr(tab + 1, second - tab - 1));
      for (std::string aspect; std::getline(aspects, aspect, ',');) {
        EXPECT_TRUE(std::count(std::begin(kAspects), std::end(kAspects), aspect)) << "no aspect " << aspect;
        known[file + ": " + aspect] = line.substr(second + 1);
      }
    }
  }
  return known;
}

// The aspects in which one movie's report differs.
std::set<std::string> differingAspects(const json& report) {
  std::set<std::string> differing;
  if (report["attributes"] != "agree") differing.insert("attributes");
  const json& video = report["video"];
  if (!video.is_null()) {
    const int64_t frames = video["frames"], ffmpegFrames = video["ffmpeg_frames"];
    if (frames != ffmpegFrames) differing.insert("video frames");
    if (video["times"] != "agree") differing.insert("video times");
    if (video["pictures_agreeing"] != std::min(frames, ffmpegFrames)) differing.insert("pictures");
  }
  const json& sound = report["sound"];
  if (!sound.is_null()) {
    if (sound["samples"] != sound["ffmpeg_samples"]) differing.insert("sound samples");
    if (sound["times"] != "agree") differing.insert("sound times");
    const int64_t blocks = sound["blocks"], ffmpegBlocks = sound["ffmpeg_blocks"];
    if (sound["blocks_agreeing"] != std::min(blocks, ffmpegBlocks)) differing.insert("sound blocks");
  }
  return differing;
}

json compare(const std::string& arguments) {
  return json::parse(probe::run(std::string(QTPLUG_PATH) + " compare --decode --json " + arguments), nullptr, false);
}

// Checks every aspect of every movie of the report; returns how many movies it judged.
int checkReport(const std::string& folder) {
  const json reports = compare("'" + folder + "'");
  const std::map<std::string, std::string> known = knownDifferences();
  EXPECT_TRUE(reports.is_array());
  int judged = 0;
  for (const json& report : reports.is_array() ? reports : json::array()) {
    const std::string file = std::filesystem::path(report["file"].get<std::string>()).filename().string();
    const std::set<std::string> differing = differingAspects(report);
    for (const std::string aspect : kAspects) {
      const std::string key = file + ": " + aspect;
      if (differing.count(aspect))
        EXPECT_TRUE(known.count(key)) << key << " differs: " << report["differences"];
      else
        EXPECT_FALSE(known.count(key)) << key << " agrees now: take it out of the table";
    }
    // The verdict sums the aspects up.
    EXPECT_EQ(report["verdict"] == "agree", report["differences"] == "") << file;
    ++judged;
  }
  return judged;
}

std::string testMovieFolder() { return std::filesystem::path(testfiles::movie("jpeg.mov")).parent_path().string(); }

TEST(ConformanceTest, TheTestMoviesAgreeWithFfmpeg) { EXPECT_GT(checkReport(testMovieFolder()), 40); }

TEST(ConformanceTest, TheCorpusAgreesWithFfmpeg) {
  const std::string corpus = testfiles::corpus("");
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(checkReport(corpus), 0);
}

// The line form: "agree" or "differ: " and what differs, a tab, the path; status 1 when a movie differs.
TEST(ConformanceTest, EachMovieGetsOneLine) {
  const std::string qtplug = QTPLUG_PATH;
  const std::string agrees = testfiles::movie("sowt.mov"), differs = testfiles::movie("mp4a.mov");
  EXPECT_EQ(probe::run(qtplug + " compare --decode '" + agrees + "'; echo $?"), "agree\t" + agrees + "\n0\n");
  EXPECT_EQ(probe::run(qtplug + " compare --decode '" + differs + "' '" + agrees + "'; echo $?"),
            "differ: sound: 44100 samples vs 45056, checksums differ from block 11 of 11 (10 agree)\t" + differs +
                "\nagree\t" + agrees + "\n1\n");
  // Without --decode only the attributes count.
  EXPECT_EQ(probe::run(qtplug + " compare '" + differs + "'"), "agree\t" + differs + "\n");
}

// Sound that cannot be played: decode and transcode still run the pass to
// the picture's end, and compare says that no sound came, also where ffmpeg
// makes none either.
TEST(ConformanceTest, UnplayableSoundIsSaidAndThePassEnds) {
  const std::string qtplug = std::string("timeout 60 ") + QTPLUG_PATH;
  const std::string unknown = testfiles::movie("sound_unknown_format.mov"),
                    corrupt = testfiles::movie("sound_corrupt.mov");
  EXPECT_EQ(probe::run(qtplug + " compare --decode '" + corrupt + "' 2>/dev/null"),
            "differ: sound: none decoded\t" + corrupt + "\n");
  for (const std::string& movie : {unknown, corrupt})
    EXPECT_EQ(probe::run(qtplug + " decode --framemd5 '" + movie + "' 2>/dev/null | grep -c '^0,'"), "25\n") << movie;
  const std::string copy = testfiles::scratchDirectory() + "/unplayable_sound_copy.mov";
  EXPECT_EQ(probe::run(qtplug + " transcode '" + unknown + "' '" + copy + "' >/dev/null 2>&1; echo $?"), "0\n");
}

// The shape of --json that report scripts read.
TEST(ConformanceTest, JsonHasOneObjectPerMovie) {
  const std::string movie = testfiles::movie("tiny_jpeg_twos.mov"), sound = testfiles::movie("sowt.mov");
  const json reports = compare("'" + movie + "' '" + sound + "'");
  ASSERT_TRUE(reports.is_array());
  ASSERT_EQ(reports.size(), 2u);
  const json& r = reports[0];
  EXPECT_EQ(r["file"], movie);
  EXPECT_EQ(r["verdict"], "differ");
  EXPECT_EQ(r["differences"], "video: pictures differ from frame 1 of 5 (0 agree)");
  EXPECT_EQ(r["attributes"], "agree");
  EXPECT_EQ(r["video"], (json{{"frames", 5}, {"ffmpeg_frames", 5}, {"times", "agree"}, {"pictures_agreeing", 0}}));
  const json& s = r["sound"];
  EXPECT_EQ(s["samples"], s["ffmpeg_samples"]);
  EXPECT_EQ(s["samples"], 1600);  // a fifth of a second at 8000 Hz
  EXPECT_EQ(s["times"], "agree");
  EXPECT_EQ(s["blocks"], 1);
  EXPECT_EQ(s["blocks_agreeing"], 1);
  EXPECT_EQ(reports[1]["verdict"], "agree");
  EXPECT_EQ(reports[1]["differences"], "");
  EXPECT_TRUE(reports[1]["video"].is_null());
  EXPECT_FALSE(reports[1]["sound"].is_null());
}

}  // namespace

namespace {

// ffmpeg's own psnr filter between our decode (as Y4M) and its decode of the
// movie: the luma's PSNR over all frames, as `compare --psnr` gives it.
double ffmpegLumaPsnr(const std::string& movie, const std::string& family) {
  const std::string ours = testfiles::scratchDirectory() + "/psnr_" + family + ".y4m";
  probe::run(std::string(QTPLUG_PATH) + " -y decode '" + movie + "' --family " + family + " --video '" + ours + "'");
  const std::string log = probe::run("ffmpeg -nostdin -hide_banner -nostats -i '" + ours + "' -i '" + movie +
                                     "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
  const size_t at = log.find("PSNR y:");
  return at == std::string::npos ? -1 : std::stod(log.substr(at + 7));
}

// Both families' passes, and how far their pictures lie from ffmpeg's.
TEST(ConformanceTest, BothFamiliesAndThePicturesPsnr) {
  const std::string movie = testfiles::movie("tiny_jpeg_twos.mov");
  for (const std::string family : {"decoder", "player"}) {
    SCOPED_TRACE(family);
    const json reports = compare("--psnr --family " + family + " '" + movie + "'");
    ASSERT_TRUE(reports.is_array());
    ASSERT_EQ(reports.size(), 1u);
    const json& video = reports[0]["video"];
    EXPECT_EQ(video["frames"], 5);
    EXPECT_EQ(video["times"], "agree");
    EXPECT_EQ(reports[0]["sound"]["samples"], 1600);
    const json& psnr = video["pictures_psnr"];
    ASSERT_TRUE(psnr.is_object());
    EXPECT_EQ(psnr["frames"], 5);
    // JPEG's full range, which we deliver in video range: close, not the same.
    ASSERT_TRUE(psnr["luma_db"].is_number());
    EXPECT_NEAR(psnr["luma_db"].get<double>(), ffmpegLumaPsnr(movie, family), 0.01);
    EXPECT_LE(psnr["worst_luma_db"].get<double>(), psnr["luma_db"].get<double>());
    EXPECT_GT(psnr["all_db"].get<double>(), 30);
  }
  // Without --psnr there is none.
  EXPECT_FALSE(compare("'" + movie + "'")[0]["video"].contains("pictures_psnr"));
}

}  // namespace
