// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening and inspecting a movie while one allocation fails, for every
// allocation the two calls make: the N-th (plain) operator new of this program fails
// (throws, or gives null to nothrow callers), for N = 1, 2, ... until a run
// makes fewer than N. Each run must end in the failure of the step that met it,
// with that step's message, or in the very answers of a run without failures;
// LeakSanitizer checks at exit that no run leaked, and after each one the
// next open must succeed.
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/test_files.h"

namespace {

struct Attempt {
  int32_t init = 0;
  int32_t query = 0;
  std::string printed;
  Outputs outputs;
  bool failureMade = false;
};

// Opens and inspects `path` with the decoder family, the N-th allocation of
// the two calls failing (none for 0), then releases it.
Attempt openAndInspect(const std::string& path, long failing) {
  Attempt run;
  testing::internal::CaptureStdout();
  failing::failAllocation(failing);
  run.init = QT_CODEC_init(path.c_str());
  run.query = run.init == 0 ? run.outputs.decoderQuery() : -1;
  failing::pause();
  run.failureMade = failing::failureMade();
  QT_CODEC_release();
  run.printed = testing::internal::GetCapturedStdout();
  return run;
}

void expectSameAnswers(const Attempt& run, const Attempt& reference) {
  EXPECT_EQ(run.init, 0);
  EXPECT_EQ(run.query, 0);
  EXPECT_EQ(run.printed, "");
  EXPECT_TRUE(run.outputs.same(reference.outputs, true));
}

// The movie at `path`, made by `make` when it is not one of the test movies.
struct MovieCase {
  const char* name;
  std::string (*path)();
};

void PrintTo(const MovieCase& c, std::ostream* out) { *out << c.name; }

const MovieCase kMovies[] = {
    {"video_and_sound", [] { return testfiles::movie("jpeg_twos.mov"); }},
    {"display_order", [] { return testfiles::movie("avc1_bframes.mov"); }},
    {"version_1_sound", [] { return testfiles::movie("in24.mov"); }},
    {"compressed_header",
     [] {
       return testfiles::writeScratchFile("compressed_header.mov",
                                          testatoms::withCompressedMovie(testfiles::readAll(testfiles::movie("jpeg_twos.mov"))));
     }},
};

class AllocationFailureTest : public testing::TestWithParam<MovieCase> {};

TEST_P(AllocationFailureTest, EveryAllocationOfOpeningAndInspecting) {
  const std::string path = GetParam().path();
  const Attempt reference = openAndInspect(path, 0);
  ASSERT_EQ(reference.init, 0);
  ASSERT_EQ(reference.query, 0);
  long failing = 1;
  for (;; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
    const Attempt run = openAndInspect(path, failing);
    if (!run.failureMade) {
      expectSameAnswers(run, reference);  // the calls made fewer allocations: the last run
      break;
    }
    if (run.init != 0) {
      EXPECT_TRUE(run.printed == "OpenMovieFile error.\n" || run.printed == "NewMovieFromFile error.\n")
          << run.printed;
    } else {
      EXPECT_EQ(run.printed, "");
      if (run.query == 0) {
        EXPECT_TRUE(run.outputs.same(reference.outputs, true));
      }
    }
    const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
    EXPECT_EQ(counts.qtml, 0);
    EXPECT_EQ(counts.movies, 0);
    expectSameAnswers(openAndInspect(path, 0), reference);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failing, 10);  // the runs did meet allocations
}

INSTANTIATE_TEST_SUITE_P(Movies, AllocationFailureTest, testing::ValuesIn(kMovies),
                         [](const testing::TestParamInfo<MovieCase>& info) { return std::string(info.param.name); });

}  // namespace
