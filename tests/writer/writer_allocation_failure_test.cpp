// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing a movie while one allocation fails, for every allocation a run of
// the encoder family's calls makes (init, parameters, start, frames, sound
// blocks, stop, release), on both video paths, and with a sound format whose
// description carries its decoder's configuration. The first call that fails
// where a run without failures succeeds must print its step's line (and, for
// a frame or a block, "video encoder error! \n" or "audio encoder error! \n"
// after it); a call that succeeds prints what it would have printed anyway; a
// run whose calls all succeed writes the movie of a run without failures; the
// media layer is ended after release, and LeakSanitizer checks at exit that no
// run leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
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

// One run's video path (1 direct, 2 sequence) and sound format.
struct Recording {
  int32_t videoPath;
  char sound[5];
};

std::string moviePath() { return testfiles::scratchDirectory() + "/allocation.mov"; }

// The movie's bytes, the creation and modification times of its movie, track
// and media headers zeroed: what two runs of the same calls write alike.
std::vector<char> movieWithoutTimes() {
  std::ifstream in(moviePath(), std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const char* type : {"mvhd", "tkhd", "mdhd"})
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), type, type + 4)) != bytes.end(); at += 4)
      std::fill(at + std::min<std::ptrdiff_t>(8, bytes.end() - at), at + std::min<std::ptrdiff_t>(16, bytes.end() - at), 0);
  return bytes;
}

// The calls of one small movie, the `failing`-th allocation failing (none for 0).
Attempt writeMovie(const Recording& recording, long failing) {
  const int32_t videoPath = recording.videoPath;
  const std::string path = moviePath();
  const std::vector<uint8_t> frame = writing::patternFrame(32, 16, 0);
  Attempt run;
  run.failing = failing;
  run.calls.reserve(16);
  int32_t accepted = 0, bytes = 0;
  run.record("init", [&] { return QT_Encoder_init(path.c_str()); });
  QT_Encoder_SetParams(32, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc(recording.sound));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
  run.record("start", [&] { return QT_Encoder_start(&accepted, 4096, videoPath); });
  // Blocks of the length the start accepted, which depends on the format.
  const std::vector<uint8_t> block = writing::soundSamples(2, 16, size_t(accepted > 0 ? accepted : 4096) / 4, 0);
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

class WriterAllocationFailure : public testing::TestWithParam<Recording> {};

TEST_P(WriterAllocationFailure, EveryFailureIsReportedByItsCall) {
  const std::vector<Call> reference = writeMovie(GetParam(), 0).calls;
  for (const Call& call : reference) ASSERT_EQ(call.result, 0) << call.name << ": " << call.printed;
  const std::vector<char> movie = movieWithoutTimes();
  const int files = testfiles::openFileCount();
  long failing = 1;
  for (;; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
    const Attempt run = writeMovie(GetParam(), failing);
    if (!run.failureMade) break;  // the run made fewer allocations: all were tried
    const std::vector<Call>& calls = run.calls;
    ASSERT_EQ(calls.size(), reference.size());
    bool succeeded = true;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].result == 0) {
        EXPECT_EQ(calls[i].printed, "") << calls[i].name;
        continue;
      }
      expectReported(calls[i]);
      succeeded = false;
      break;  // what follows a failure may fail for that reason alone
    }
    // A failure that no call reports has lost nothing: the movie is the one written without it.
    if (succeeded) {
      EXPECT_TRUE(movieWithoutTimes() == movie) << "every call succeeded, and the movie differs";
    }
    const qt::MediaLayerCounts counts = qt::mediaLayerCounts();
    EXPECT_EQ(counts.qtml, 0);
    EXPECT_EQ(counts.movies, 0);
    EXPECT_EQ(testfiles::openFileCount(), files);  // the movie file is closed
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failing, 10);  // the runs did meet allocations
}

// 'QDM2' also has the decoder's configuration made for its description.
INSTANTIATE_TEST_SUITE_P(Paths, WriterAllocationFailure,
                         testing::Values(Recording{1, "ima4"}, Recording{2, "ima4"}, Recording{1, "QDM2"}),
                         [](const testing::TestParamInfo<Recording>& info) {
                           return std::string(info.param.videoPath == 1 ? "direct_" : "sequence_") + info.param.sound;
                         });

}  // namespace
