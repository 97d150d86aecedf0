// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace testfiles {
namespace {

#ifdef _WIN32
// The build gives the Windows test programs, which run under wine, paths of
// its Unix file system; wine shows the Unix root as drive Z:.
std::string nativePath(std::string path) {
  if (!path.empty() && path[0] == '/')
    path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
#else
std::string nativePath(std::string path) { return path; }
#endif

std::string fromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  return nativePath(value ? value : "");
}

// How many corpus files the tests asked for and found, and how many they did
// not find; said once at the end of the program, so that a run whose corpus
// cases were all skipped does not pass unnoticed.
struct CorpusCount {
  int read = 0;
  int skipped = 0;
};

CorpusCount& corpusCount() {
  static CorpusCount count;
  return count;
}

class CorpusReport : public testing::Environment {
 public:
  void TearDown() override {
    const CorpusCount& count = corpusCount();
    if (count.read + count.skipped == 0) return;
    std::printf("corpus: %d files read, %d skipped%s\n", count.read, count.skipped,
                count.skipped > 0 ? " (not in the corpus folder, or no corpus)" : "");
  }
};

testing::Environment* const corpusReport = testing::AddGlobalTestEnvironment(new CorpusReport);

struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    auto base = fs::temp_directory_path() / ("qtplugin-test-" + std::to_string(getpid()));
    fs::create_directories(base);
    path = base;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

std::string movie(const std::string& name) {
  return (fs::path(fromEnvironment("QTPLUGIN_TEST_MOVIES")) / name).string();
}

std::string corpus(const std::string& name) {
  const std::string folder = fromEnvironment("QTPLUGIN_CORPUS");
  const fs::path path = fs::path(folder) / name;
  const bool found = !folder.empty() && fs::exists(path);
  ++(found ? corpusCount().read : corpusCount().skipped);
  return found ? path.string() : std::string();
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratchDirectory() {
  static ScratchDirectory directory;
  return directory.path.string();
}

std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = (fs::path(scratchDirectory()) / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

int openFileCount() {
#ifdef __linux__
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
    ++count;
  return error ? -1 : count;
#else
  return -1;
#endif
}

}  // namespace testfiles
