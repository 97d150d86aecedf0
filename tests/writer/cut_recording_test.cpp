// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies whose writer does not finish them: a host killed at random moments
// of a recording, and a disk that fills during one. Every file must open in
// FFmpeg, MediaInfo, GStreamer and our own reader, hold every sample up to
// its last resource update, and those samples must be the ones the complete
// recording holds, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

constexpr int kFrameRate = 25;
constexpr int kSoundRate = 44100;
constexpr int kBlockFrames = kSoundRate / kFrameRate;  // a frame's time of sound
constexpr const char* kUpdateSeconds = "0.5";
// What a cut file may lack: one update period, and the frame or block being
// added, for each of the two tracks.
constexpr double kLossSeconds = 0.5 + 2.0 / kFrameRate;

// The opt-in long run (QTPLUGIN_LONG_RECORDINGS set): a minute, cut a hundred times.
bool longRun() { return std::getenv("QTPLUGIN_LONG_RECORDINGS") != nullptr; }
int recordedSeconds() { return longRun() ? 60 : 4; }
int cuts() { return longRun() ? 100 : 6; }

// Records a movie of 'raw ' video and 'twos' sound in this (forked) process,
// telling `progress` the number of each frame once it and its sound are in;
// `fileLimit` bytes stand for a disk that is full past them. Never returns.
[[noreturn]] void record(const std::string& path, int progress, rlim_t fileLimit) {
  if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
  setenv("QTPLUGIN_UPDATE_SECONDS", kUpdateSeconds, 1);
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{fileLimit, fileLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
  if (QT_Encoder_init(path.c_str()) != 0) _exit(3);
  QT_Encoder_SetParams(64, 48, 1, kFrameRate, fourcc("y420"), fourcc("raw "), 2, kSoundRate, 16, fourcc("NONE"), 2,
                       kSoundRate, 16, fourcc("twos"));
  QT_Encoder_a_SetParamsDst(2, kSoundRate, 16);
  int32_t block = 0;
  if (QT_Encoder_start(&block, kBlockFrames * 4, 1) != 0) _exit(4);
  for (int i = 0; i < recordedSeconds() * kFrameRate; ++i) {
    const std::vector<uint8_t> frame = writing::patternFrame(64, 48, i);
    const std::vector<uint8_t> sound = writing::soundSamples(2, 16, kBlockFrames, size_t(i) * kBlockFrames);
    int32_t bytes = 0;
    const bool added = QT_Encoder_video(frame.data(), 0, &bytes, 1) == 0 && QT_Encoder_audio(sound.data(), 0, &bytes) == 0;
    if (!added) break;
    const int32_t number = i + 1;
    if (write(progress, &number, sizeof number) != sizeof number) _exit(5);
  }
  QT_Encoder_stop(1);
  QT_Encoder_release();
  _exit(0);
}

// Records into `path`; SIGKILL once `killAfter` frames are in (and a random
// few microseconds more), unless it is 0. The frames known to be in.
int recordAndCut(const std::string& path, int killAfter, rlim_t fileLimit, std::mt19937& random) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    record(path, ends[1], fileLimit);
  }
  close(ends[1]);
  int fed = 0;
  for (int32_t number = 0; read(ends[0], &number, sizeof number) == sizeof number;) {
    fed = number;
    if (killAfter > 0 && fed >= killAfter) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 400);
      while (std::chrono::steady_clock::now() < until) {
      }
      kill(child, SIGKILL);
      break;
    }
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return fed;
}

// Each stream's packets as `ffmpeg -f framemd5` lists them (`-c copy`: the
// sample bytes themselves), or our reader's decoded units through qtplug.
std::map<int, std::vector<std::string>> streamLines(const std::string& command) {
  std::map<int, std::vector<std::string>> streams;
  std::istringstream lines(probe::run(command));
  for (std::string line; std::getline(lines, line);) {
    int stream = 0;
    if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%d,", &stream) != 1) continue;
    // The checksum and size, not the times: a cut movie is shorter, and its durations too.
    const size_t lastComma = line.rfind(',');
    const size_t sizeComma = line.rfind(',', lastComma - 1);
    streams[stream].push_back(line.substr(sizeComma));
  }
  return streams;
}

std::map<int, std::vector<std::string>> packets(const std::string& path) {
  return streamLines("ffmpeg -v error -i '" + path + "' -map 0 -c copy -f framemd5 - 2>/dev/null");
}

std::map<int, std::vector<std::string>> ourUnits(const std::string& path) {
  return streamLines(std::string(QTPLUG_PATH) + " decode --framemd5 '" + path + "' 2>/dev/null");
}

// Each stream of `cut` is the start of the same stream of `whole`.
void expectStartOf(const std::map<int, std::vector<std::string>>& cut,
                   const std::map<int, std::vector<std::string>>& whole, const char* reader) {
  for (const auto& [stream, lines] : cut) {
    const auto full = whole.find(stream);
    ASSERT_NE(full, whole.end()) << reader << " stream " << stream;
    ASSERT_LE(lines.size(), full->second.size()) << reader << " stream " << stream;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Sound cut in the middle of a block ends with a shorter one.
      const bool shorterLast = i + 1 == lines.size() && lines[i].substr(0, 10) != full->second[i].substr(0, 10);
      if (!shorterLast) {
        ASSERT_EQ(lines[i], full->second[i]) << reader << " stream " << stream << " unit " << i;
      }
    }
  }
}

class CutRecordings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(testfiles::scratchDirectory());
    std::mt19937 random(1);
    const std::string whole = *folder_ + "/whole.mov";
    recordAndCut(whole, 0, RLIM_INFINITY, random);
    wholePackets_ = new std::map<int, std::vector<std::string>>(packets(whole));
    wholeUnits_ = new std::map<int, std::vector<std::string>>(ourUnits(whole));
  }

  // `path`, cut after `fed` frames went in, opens in the four readers with
  // every sample up to its last update, and those are the whole recording's.
  static void judge(const std::string& path, int fed) {
    const nlohmann::json streams = probe::streams(path);
    ASSERT_FALSE(streams.is_null()) << "ffprobe cannot read it";
    const nlohmann::json video = probe::firstStream(streams, "video");
    const nlohmann::json sound = probe::firstStream(streams, "audio");
    ASSERT_FALSE(video.is_null());
    ASSERT_FALSE(sound.is_null());
    const double frames = probe::number(video["nb_frames"]);
    EXPECT_GE(frames, fed - kLossSeconds * kFrameRate);
    EXPECT_GE(probe::number(sound["duration_ts"]), (double(fed) / kFrameRate - kLossSeconds) * kSoundRate);

    expectStartOf(packets(path), *wholePackets_, "ffmpeg");
    expectStartOf(ourUnits(path), *wholeUnits_, "ours");

    EXPECT_EQ(probe::run("mediainfo --Inform='Video;%FrameCount%' '" + path + "'"),
              std::to_string(int(frames)) + "\n");
    const std::string discovered = probe::run("timeout 60 gst-discoverer-1.0 '" + path + "' 2>&1");
    EXPECT_NE(discovered.find("video #"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("audio #"), std::string::npos) << discovered;
    EXPECT_EQ(discovered.find("rror"), std::string::npos) << discovered;
  }

  static std::string* folder_;
  static std::map<int, std::vector<std::string>>* wholePackets_;
  static std::map<int, std::vector<std::string>>* wholeUnits_;
};

std::string* CutRecordings::folder_ = nullptr;
std::map<int, std::vector<std::string>>* CutRecordings::wholePackets_ = nullptr;
std::map<int, std::vector<std::string>>* CutRecordings::wholeUnits_ = nullptr;

TEST_F(CutRecordings, AHostKilledAtRandomMomentsLeavesItsMovie) {
  std::mt19937 random(19);
  const int frames = recordedSeconds() * kFrameRate;
  for (int cut = 0; cut < cuts(); ++cut) {
    // From the first second on: the first updates come before the sound does.
    const int killAfter = kFrameRate + int(random() % uint32_t(frames - kFrameRate));
    const std::string path = *folder_ + "/killed" + std::to_string(cut) + ".mov";
    const int fed = recordAndCut(path, killAfter, RLIM_INFINITY, random);
    SCOPED_TRACE(path + " killed after frame " + std::to_string(fed));
    judge(path, fed);
  }
}

TEST_F(CutRecordings, ADiskThatFillsLeavesTheMovieUpToThen) {
  std::mt19937 random(7);
  const uint64_t whole = testfiles::readAll(*folder_ + "/whole.mov").size();
  for (const double fraction : {0.3, 0.6, 0.9}) {
    const std::string path = *folder_ + "/full" + std::to_string(int(fraction * 100)) + ".mov";
    const int fed = recordAndCut(path, 0, rlim_t(double(whole) * fraction), random);
    SCOPED_TRACE(path + " full after frame " + std::to_string(fed));
    judge(path, fed);
  }
}

}  // namespace
