// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/byte_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/movie_resource.h"
#include "tests/quicktime/file/small_movie.h"
#include "tests/support/test_files.h"

namespace {

// A device, not a regular file, on either platform.
#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// A read either delivers all the bytes asked for or fails; no count of fewer is handed back. An
// offset equal to the size is still valid for zero bytes, so offset 4 passes here and 5 does not,
// even though neither would copy anything.
TEST(MemorySource, ReadsOnlyWhatIsThere) {
  const MemorySource source({1, 2, 3, 4});
  uint8_t bytes[4] = {};
  EXPECT_EQ(source.size(), 4u);
  ASSERT_TRUE(source.readAt(1, bytes, 3));
  EXPECT_EQ(bytes[2], 4);
  EXPECT_TRUE(source.readAt(4, bytes, 0));
  // Bytes 2 to 4 are wanted and the last index is 3, so the read fails by one byte.
  EXPECT_FALSE(source.readAt(2, bytes, 3));
  EXPECT_FALSE(source.readAt(5, bytes, 0));
  // Added in 64 bits, UINT64_MAX + 2 is 1, which looks well inside the 4 bytes; a range check that
  // compares offset plus length with the size would let it through.
  EXPECT_FALSE(source.readAt(UINT64_MAX, bytes, 2));  // an offset that wraps around
}

TEST(FileSource, ReadsAMovieFile) {
  const std::string path = testfiles::writeScratchFile(
      "small.mov", std::vector<uint8_t>(std::begin(kSmallMovie), std::end(kSmallMovie)));
  OSErr error = noErr;
  const auto file = FileSource::open(path.c_str(), FileSource::Access::read, error);
  // The assertions stop the test here, since everything after them dereferences the file.
  ASSERT_EQ(error, noErr);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), sizeof kSmallMovie);
  uint8_t last = 0;
  EXPECT_TRUE(file->readAt(sizeof kSmallMovie - 1, &last, 1));
  EXPECT_FALSE(file->readAt(sizeof kSmallMovie - 1, &last, 2));
  MovieAtom movie;
  EXPECT_EQ(readMovieResource(*file, movie), noErr);
  EXPECT_EQ(movie.tracks.size(), 1u);
}

TEST(FileSource, OpenFailures) {
  const std::string directory = testfiles::scratchDirectory();
  const std::string writable = testfiles::writeScratchFile("writable.mov", {1});
  const std::string readOnly = testfiles::writeScratchFile("read_only.mov", {1});
  // Without the mode change the readWrite case below would open the file and its permErr would
  // never come.
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  struct Case {
    std::string path;
    FileSource::Access access;
    OSErr expected;
  };
  // The second path goes through a regular file as if it were a directory, and must still count as
  // a missing file. The read-only file appears twice to show that the access asked for decides the
  // result, not the mode alone.
  const Case kCases[] = {
      {directory + "/missing.mov", FileSource::Access::read, fnfErr},
      {writable + "/below_a_file.mov", FileSource::Access::read, fnfErr},
      {directory, FileSource::Access::read, notAFileErr},
      {directory, FileSource::Access::readWrite, notAFileErr},
      {kNullDevice, FileSource::Access::read, notAFileErr},
      // Refused even to root, who could write it, as Windows refuses a read-only file.
      {readOnly, FileSource::Access::readWrite, permErr},
      {readOnly, FileSource::Access::read, noErr},
      {writable, FileSource::Access::readWrite, noErr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    // Starts at noErr in each round, so a refused open has to set the code itself.
    OSErr error = noErr;
    const auto file = FileSource::open(c.path.c_str(), c.access, error);
    EXPECT_EQ(error, c.expected);
    // Pointer and code must agree: a file exactly when the code is noErr.
    EXPECT_EQ(file != nullptr, c.expected == noErr);
    if (file) {
      EXPECT_EQ(file->access(), c.access);
    }
  }
}

}  // namespace
