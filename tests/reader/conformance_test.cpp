// `qtplug compare` over the movies that ffmpeg makes for the tests (every
// codec it writes of the reading list, plain, faststart, fragmented, edited,
// several tracks, odd sizes and rates) and over the sample corpus when it is
// there: each movie agrees with ffprobe, or is in tests/conformance/known_differences.tsv
// with the reason.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

// The file names of the movies known to differ (the table gives each one's
// reason, which the conformance report prints).
std::set<std::string> knownDifferences() {
  std::set<std::string> known;
  std::ifstream table(QTPLUGIN_KNOWN_DIFFERENCES);
  EXPECT_TRUE(table.is_open()) << QTPLUGIN_KNOWN_DIFFERENCES;
  for (std::string line; std::getline(table, line);) {
    const size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    known.insert(line.substr(0, tab));
  }
  return known;
}

// Checks each line of the report: "agree" or "differ: ...", a tab, the path.
// Returns how many movies it judged.
int checkReport(const std::string& folder) {
  const std::string report = probe::run(std::string(QTPLUG_PATH) + " compare '" + folder + "'");
  std::istringstream lines(report);
  const std::set<std::string> known = knownDifferences();
  int judged = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;  // the library's own message for a movie it cannot open
    const std::string verdict = line.substr(0, tab);
    const std::string file = std::filesystem::path(line.substr(tab + 1)).filename().string();
    const bool isKnown = known.count(file) != 0;
    if (verdict.rfind("differ", 0) == 0) {
      EXPECT_TRUE(isKnown) << file << ": " << verdict;
    } else {
      EXPECT_FALSE(isKnown) << file << " agrees now: take it out of the table";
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
