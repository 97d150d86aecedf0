// `qtplug compare` over the movies that ffmpeg makes for the tests (every
// codec it writes of the reading list, plain, faststart, fragmented, edited,
// several tracks, odd sizes and rates) and over the sample corpus when it is
// there: each movie agrees with ffprobe, or is in this table with the reason.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

const std::map<std::string, const char*> kKnownDifferences = {
    {"avc1_edited.mov",
     "its edit shows 13 frames in 0.5 s of a 0.6 s media: the query's rate is 26 and its length the media's; "
     "ffprobe gives the nominal 25 and the edit's length"},
    {"coremedia_avc_268x156_video_only.mov",
     "its edit shows 0.099 s of a 0.72 s media: the query gives the media's length, ffprobe the edit's"},
    {"coremedia_h263_amr.3gp",
     "its video edit trims a few units off the end (10.03 frames a second); the AMR description says 2 channels, "
     "the decoder 1"},
    {"iphone_sideways_avc_aac_rot90.mov",
     "variable frame times: the query's rate is the frames over the time the edit shows them, ffprobe's is over "
     "the stream's duration"},
};

// Checks each line of the report: "agree" or "differ: ...", a tab, the path.
// Returns how many movies it judged.
int checkReport(const std::string& folder) {
  const std::string report = probe::run(std::string(QTPLUG_PATH) + " compare '" + folder + "'");
  std::istringstream lines(report);
  int judged = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;  // the library's own message for a movie it cannot open
    const std::string verdict = line.substr(0, tab);
    const std::string file = std::filesystem::path(line.substr(tab + 1)).filename().string();
    const bool known = kKnownDifferences.count(file) != 0;
    if (verdict.rfind("differ", 0) == 0) {
      EXPECT_TRUE(known) << file << ": " << verdict;
    } else {
      EXPECT_FALSE(known) << file << " agrees now: take it out of the table";
    }
    ++judged;
  }
  return judged;
}

TEST(ConformanceTest, TheTestMoviesAgreeWithFfprobe) {
  const std::string folder = std::filesystem::path(testfiles::movie("jpeg.mov")).parent_path().string();
  EXPECT_GT(checkReport(folder), 40);
}

TEST(ConformanceTest, TheCorpusAgreesWithFfprobe) {
  const std::string corpus = testfiles::corpus("");
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(checkReport(corpus), 0);
}

}  // namespace
