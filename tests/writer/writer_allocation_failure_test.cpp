// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a movie while one allocation fails, for every allocation a run of
// the encoder family's calls makes (init, parameters, start, frames, sound
// blocks, stop, release), on both video paths. The first call that fails
// where a run without failures succeeds must print its step's line (and, for
// a frame or a block, "video encoder error! \n" or "audio encoder error! \n"
// after it); a call that succeeds prints what it would have printed anyway;
// the media layer is ended after release, and LeakSanitizer checks at exit
// that no run leaked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

struct Call {
  std::string name;
  int32_t result;
  std::string printed;
};

// The allocations of the library's calls are counted, not the test's own.
struct Attempt {
  long failing = 0;  // allocations left before the one that fails; 0 for none
  bool failureMade = false;
  std::vector<Call> calls;

  template <class Export>
  void record(const std::string& name, Export call) {
    testing::internal::CaptureStdout();
    failing::failAllocation(failing);
    const int32_t result = call();
    failing = failing::pause();
    failureMade = failureMade || failing::failureMade();
    calls.push_back({name, result, testing::internal::GetCapturedStdout()});
  }
};

// The calls of one small movie, the `failing`-th allocation failing (none for 0).
Attempt writeMovie(int32_t videoPath, long failing) {
  const std::string path = testfiles::scratchDirectory() + "/allocation.mov";
  const std::vector<uint8_t> frame = writing::patternFrame(32, 16, 0);
  const std::vector<uint8_t> block = writing::soundSamples(2, 16, 1024, 0);
  Attempt run;
  run.failing = failing;
  run.calls.reserve(16);
  int32_t accepted = 0, bytes = 0;
  run.record("init", [&] { return QT_Encoder_init(path.c_str()); });
  QT_Encoder_SetParams(32, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc("ima4"));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
  run.record("start", [&] { return QT_Encoder_start(&accepted, 4096, videoPath); });
  for (int i = 0; i < 2; ++i) {
    run.record("frame", [&] { return QT_Encoder_video(frame.data(), 0, &bytes, videoPath); });
    run.record("block", [&] { return QT_Encoder_audio(block.data(), 0, &bytes); });
  }
  run.record("stop", [&] { return QT_Encoder_stop(videoPath); });
  run.record("release", [&] { return QT_Encoder_release(); });
  return run;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void expectReported(const Call& call) {
  EXPECT_EQ(call.result, -1) << call.name;
  const std::string suffix = call.name == "frame"   ? "video encoder error! \n"
                             : call.name == "block" ? "audio encoder error! \n"
                                                    : "";
  // The step's own line, then the call's.
  EXPECT_GT(call.printed.size(), suffix.size()) << call.name << ": \"" << call.printed << "\"";
  EXPECT_TRUE(endsWith(call.printed, suffix)) << call.name << ": \"" << call.printed << "\"";
}

class WriterAllocationFailure : public testing::TestWithParam<int32_t> {};

TEST_P(WriterAllocationFailure, EveryFailureIsReportedByItsCall) {
  const std::vector<Call> reference = writeMovie(GetParam(), 0).calls;
  for (const Call& call : reference) ASSERT_EQ(call.result, 0) << call.name << ": " << call.printed;
  const int files = testfiles::openFileCount();
  long failing = 1;
  for (;; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
    const Attempt run = writeMovie(GetParam(), failing);
    if (!run.failureMade) break;  // the run made fewer allocations: all were tried
    const std::vector<Call>& calls = run.calls;
    ASSERT_EQ(calls.size(), reference.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].result == 0) {
        EXPECT_EQ(calls[i].printed, "") << calls[i].name;
        continue;
      }
      expectReported(calls[i]);
      break;  // what follows a failure may fail for that reason alone
    }
    const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
    EXPECT_EQ(counts.qtml, 0);
    EXPECT_EQ(counts.movies, 0);
    EXPECT_EQ(testfiles::openFileCount(), files);  // the movie file is closed
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failing, 10);  // the runs did meet allocations
}

INSTANTIATE_TEST_SUITE_P(Paths, WriterAllocationFailure, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param == 1 ? "direct" : "sequence");
                         });

}  // namespace
