// SPDX-License-Identifier: LGPL-2.1-or-later
// Every export called out of order and with null pointers: each row gets -1
// or the neutral result its export documents, writes nothing through the
// outputs it was given (they hold guard values), prints what it should, and
// leaves the media layer's counts and the open files as they were.
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "quicktime/movies/media_layer.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/printed_call.h"
#include "tests/support/test_files.h"

namespace {

// Puts the plugin's reader and encoder exports into a chosen state, makes one call, and compares
// its result, printed text, guarded outputs and resource counts with a table row. An arrange
// overload makes the calls that lead to the state, with their output swallowed, and only then is
// the call under test captured. The exports take no handle, so state carries over from call to
// call: each row releases what it opened, and the fixture's TearDown does so again for a test that
// ended early. The remaining tests cover null attribute outputs, refused video parameters, odd
// block lengths and unknown format numbers.
constexpr uint8_t kGuardByte = 0xA5;
// Negative, so it cannot pass for a real size or byte count. The block length test also relies on
// it to show that a failed start left its output alone.
constexpr int32_t kGuardCount = -77;
constexpr uint64_t kGuardTime = 0xDEADBEEFu;

// What the host passes: every output at a value the library never writes.
struct Guards {
  Outputs attributes;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT, kGuardByte);
  // Points into bytes, so bytes must stay declared before it: members are initialised in
  // declaration order. A copied Guards would still point into the original's vector and fail
  // untouched(), which is why Guards is handed around by reference.
  uint8_t* buffer = bytes.data();
  int32_t size = kGuardCount, track = kGuardCount;
  uint64_t start = kGuardTime, end = kGuardTime;
  int32_t blockBytesOut = kGuardCount, bytesOut = kGuardCount;

  // Covers both ways a decode could write: through the buffer, caught by the byte loop, and over
  // the pointer itself, which decode receives by address and which must still equal bytes.data().
  // Rows that expect 0 are checked too, so the tables may only hold calls that deliver nothing.
  bool untouched() const {
    for (uint8_t b : bytes)
      if (b != kGuardByte) return false;
    return attributes.untouched() && buffer == bytes.data() && size == kGuardCount && track == kGuardCount &&
           start == kGuardTime && end == kGuardTime && blockBytesOut == kGuardCount && bytesOut == kGuardCount;
  }
};

// Callers pass {} for the state in which nothing is held, and an earlier snapshot when a call must
// leave the counts unchanged.
bool sameCounts(const qt::MediaLayerCounts& a, const qt::MediaLayerCounts& b) {
  return a.qtml == b.qtml && a.movies == b.movies;
}

// Returns a temporary string, so its c_str() lasts only to the end of the full expression. The
// callers here use it directly as an argument and do not keep the pointer.
std::string movie() { return testfiles::movie("jpeg_twos.mov"); }

// ---- The reader families ----------------------------------------------------

struct ReaderFamily {
  const char* name;
  int32_t (*init)(const char*);
  int32_t (*query)(Outputs&);
  int32_t (*start)();
  int32_t (*decode)(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t);
  int32_t (*stop)();
  int32_t (*release)();
};

// The player's start and stop take a stream argument that the decoder's lack. The adapters bind it
// to both streams, so a row means the same for either family.
const ReaderFamily kReaderFamilies[] = {
    {"decoder", QT_CODEC_init, [](Outputs& o) { return o.decoderQuery(); }, QT_CODEC_start, QT_CODEC_decode,
     QT_CODEC_stop, QT_CODEC_release},
    {"player", QT_Play_init, [](Outputs& o) { return o.playerQuery(); },
     [] { return QT_Play_start(QTPLUGIN_STREAM_BOTH); }, QT_Play_decode,
     [] { return QT_Play_stop(QTPLUGIN_STREAM_BOTH); }, QT_Play_release},
};

// The order carries meaning: holdsMovie and arrange compare with >=, so states from opened on hold
// a movie and each later one has gone through the steps before it. The two released states sit
// below opened because their movie is gone. The names array below is indexed by the same order.
enum class ReaderState { closed, failedInit, released, releasedRunning, opened, inspected, running, stopped };
// Each decodeNull value leaves out exactly one output. decodeNullBufferAddress passes no pointer
// variable at all, while decodeNullBuffer passes one that holds null. A new value needs a case in
// act and a name at the same position in the array below.
enum class ReaderCall {
  getAttr, start, decodeAny, decodeVideo, decodeAudio, decodeNothing, decodeNullBufferAddress, decodeNullBuffer,
  decodeNullSize, decodeNullTrack, decodeNullStart, decodeNullEnd, stop, release, init, initNull, initLong
};

const char* name(ReaderState s) {
  static const char* const names[] = {"closed", "failed init", "released", "released while running",
                                      "opened", "inspected", "running",     "stopped"};
  return names[int(s)];
}

const char* name(ReaderCall c) {
  static const char* const names[] = {"GetAttr",         "start",         "decode(any)",      "decode(video)",
                                      "decode(audio)",   "decode(32)",    "decode, null buffer address",
                                      "decode, null buffer",              "decode, null size", "decode, null track",
                                      "decode, null start", "decode, null end", "stop", "release", "init",
                                      "init(null)",      "init(256 bytes)"};
  return names[int(c)];
}

bool holdsMovie(ReaderState s) { return s >= ReaderState::opened; }

// Brings a closed family to the given state, so the caller must have released it first. For
// example, releasedRunning runs init, query, start and release, while stopped runs init, query,
// start and stop. Output is captured and dropped here, and the capture must end before the caller
// starts its own, because googletest allows only one stdout capture at a time.
void arrange(const ReaderFamily& f, ReaderState state) {
  testing::internal::CaptureStdout();
  const bool released = state == ReaderState::released || state == ReaderState::releasedRunning;
  // releasedRunning has to be named here and in the next line, since it ranks below inspected and
  // running although it passes through both before its release.
  const bool inspected = state == ReaderState::releasedRunning || state >= ReaderState::inspected;
  const bool started = state == ReaderState::releasedRunning || state >= ReaderState::running;
  Outputs o;
  // An empty path makes init fail. No release follows, because the rows for this state test a
  // family that still remembers the failure: even a good path is then refused.
  if (state == ReaderState::failedInit) {
    EXPECT_EQ(f.init(""), -1);
  }
  if (released || holdsMovie(state)) {
    EXPECT_EQ(f.init(movie().c_str()), 0);
  }
  if (inspected) {
    EXPECT_EQ(f.query(o), 0);
  }
  if (started) {
    EXPECT_EQ(f.start(), 0);
  }
  if (state == ReaderState::stopped) {
    EXPECT_EQ(f.stop(), 0);
  }
  if (released) {
    EXPECT_EQ(f.release(), 0);
  }
  testing::internal::GetCapturedStdout();
}

// Makes the one call under test, with its outputs aimed at the guards. It checks nothing itself;
// the caller judges the result and the guards afterwards.
int32_t act(const ReaderFamily& f, ReaderCall call, Guards& g) {
  const auto decode = [&](int32_t request) {
    return f.decode(&g.buffer, &g.size, &g.track, &g.start, &g.end, request);
  };
  // Gives decodeNullBuffer a valid address whose content is null. Setting g.buffer to null instead
  // would make untouched() fail before the library had done anything.
  uint8_t* nullBuffer = nullptr;
  switch (call) {
    case ReaderCall::getAttr: return f.query(g.attributes);
    case ReaderCall::start: return f.start();
    case ReaderCall::decodeAny: return decode(QTPLUGIN_STREAM_ANY);
    case ReaderCall::decodeVideo: return decode(QTPLUGIN_STREAM_VIDEO);
    case ReaderCall::decodeAudio: return decode(QTPLUGIN_STREAM_AUDIO);
    case ReaderCall::decodeNothing: return decode(32);
    case ReaderCall::decodeNullBufferAddress: return f.decode(nullptr, &g.size, &g.track, &g.start, &g.end, 0);
    case ReaderCall::decodeNullBuffer: return f.decode(&nullBuffer, &g.size, &g.track, &g.start, &g.end, 0);
    case ReaderCall::decodeNullSize: return f.decode(&g.buffer, nullptr, &g.track, &g.start, &g.end, 0);
    case ReaderCall::decodeNullTrack: return f.decode(&g.buffer, &g.size, nullptr, &g.start, &g.end, 0);
    case ReaderCall::decodeNullStart: return f.decode(&g.buffer, &g.size, &g.track, nullptr, &g.end, 0);
    case ReaderCall::decodeNullEnd: return f.decode(&g.buffer, &g.size, &g.track, &g.start, nullptr, 0);
    case ReaderCall::stop: return f.stop();
    case ReaderCall::release: return f.release();
    case ReaderCall::init: return f.init(movie().c_str());
    case ReaderCall::initNull: return f.init(nullptr);
    // One byte longer than QTPLUGIN_PATH_MAX, so the length alone must make it fail. The temporary
    // string lives until init has returned.
    case ReaderCall::initLong: return f.init(std::string(QTPLUGIN_PATH_MAX + 1, 'm').c_str());
  }
  // Not reached while the switch handles each ReaderCall value; it gives the function a result on
  // every path.
  return 0;
}

// One expectation for both families: from state, call must return result and print exactly
// printed. An empty string demands silence, so an extra message fails the row just as a missing
// one does.
struct ReaderRow {
  ReaderState state;
  ReaderCall call;
  int32_t result;
  const char* printed;
};

// Expected only when a closed family is given a path it cannot open. The same bad path given to a
// family that already holds a movie is refused without a message.
constexpr const char* kOpenFileError = "OpenMovieFile error.\n";

// Start and decode need an inspected movie and a start; a decode that asks
// for nothing or lacks an output serves nothing; stop and release always give
// 0; a second init fails silently while the family holds a movie or a failed init.
const ReaderRow kReaderRows[] = {
    {ReaderState::closed, ReaderCall::getAttr, -1, ""},
    {ReaderState::closed, ReaderCall::start, -1, ""},
    {ReaderState::closed, ReaderCall::decodeAny, -1, ""},
    {ReaderState::closed, ReaderCall::decodeVideo, -1, ""},
    {ReaderState::closed, ReaderCall::decodeAudio, -1, ""},
    {ReaderState::closed, ReaderCall::stop, 0, ""},
    {ReaderState::closed, ReaderCall::release, 0, ""},
    {ReaderState::closed, ReaderCall::initNull, -1, kOpenFileError},
    {ReaderState::closed, ReaderCall::initLong, -1, kOpenFileError},
    {ReaderState::failedInit, ReaderCall::getAttr, -1, ""},
    {ReaderState::failedInit, ReaderCall::start, -1, ""},
    {ReaderState::failedInit, ReaderCall::decodeAny, -1, ""},
    {ReaderState::failedInit, ReaderCall::stop, 0, ""},
    {ReaderState::failedInit, ReaderCall::init, -1, ""},
    {ReaderState::failedInit, ReaderCall::release, 0, ""},
    {ReaderState::released, ReaderCall::getAttr, -1, ""},
    {ReaderState::released, ReaderCall::start, -1, ""},
    {ReaderState::released, ReaderCall::decodeAny, -1, ""},
    {ReaderState::released, ReaderCall::stop, 0, ""},
    {ReaderState::released, ReaderCall::release, 0, ""},
    {ReaderState::opened, ReaderCall::start, -1, ""},
    {ReaderState::opened, ReaderCall::decodeAny, -1, ""},
    {ReaderState::opened, ReaderCall::stop, 0, ""},
    {ReaderState::opened, ReaderCall::init, -1, ""},
    {ReaderState::opened, ReaderCall::initNull, -1, ""},
    {ReaderState::inspected, ReaderCall::decodeAny, -1, ""},
    {ReaderState::inspected, ReaderCall::decodeVideo, -1, ""},
    {ReaderState::inspected, ReaderCall::decodeAudio, -1, ""},
    {ReaderState::inspected, ReaderCall::stop, 0, ""},
    {ReaderState::inspected, ReaderCall::init, -1, ""},
    {ReaderState::running, ReaderCall::decodeNothing, 0, ""},
    {ReaderState::running, ReaderCall::start, 0, ""},  // a new pass
    {ReaderState::running, ReaderCall::decodeNullBufferAddress, -1, ""},
    {ReaderState::running, ReaderCall::decodeNullBuffer, -1, ""},
    {ReaderState::running, ReaderCall::decodeNullSize, -1, ""},
    {ReaderState::running, ReaderCall::decodeNullTrack, -1, ""},
    {ReaderState::running, ReaderCall::decodeNullStart, -1, ""},
    {ReaderState::running, ReaderCall::decodeNullEnd, -1, ""},
    {ReaderState::running, ReaderCall::init, -1, ""},
    {ReaderState::running, ReaderCall::release, 0, ""},
    {ReaderState::releasedRunning, ReaderCall::decodeAny, -1, ""},
    {ReaderState::releasedRunning, ReaderCall::decodeAudio, -1, ""},
    {ReaderState::releasedRunning, ReaderCall::start, -1, ""},
    {ReaderState::releasedRunning, ReaderCall::stop, 0, ""},
    {ReaderState::releasedRunning, ReaderCall::getAttr, -1, ""},
    {ReaderState::stopped, ReaderCall::decodeAny, -1, ""},
    {ReaderState::stopped, ReaderCall::decodeVideo, -1, ""},
    {ReaderState::stopped, ReaderCall::decodeAudio, -1, ""},
    {ReaderState::stopped, ReaderCall::stop, 0, ""},
    {ReaderState::stopped, ReaderCall::init, -1, ""},
    {ReaderState::stopped, ReaderCall::release, 0, ""},
};

// Picks the rows whose init runs on a closed family. Such a call may raise the media layer's
// counts even when it fails, so the test skips the before-and-after comparison for them and relies
// on the zero check after the row's release.
bool opensFromClosed(const ReaderRow& row) {
  return row.state == ReaderState::closed &&
         (row.call == ReaderCall::init || row.call == ReaderCall::initNull || row.call == ReaderCall::initLong);
}

// Checks after each test that nothing stays open. TearDown also runs when an ASSERT has left the
// test body early, so a failed test does not hand its open movies to the next one.
class CallOrderTest : public testing::Test {
 protected:
  void SetUp() override { filesBefore = testfiles::openFileCount(); }
  void TearDown() override {
    // The clean-up calls run whatever state the test left, and some of them may print, so their
    // output is swallowed. Their results are ignored because a stop with nothing running may
    // rightly give -1.
    testing::internal::CaptureStdout();
    for (const ReaderFamily& f : kReaderFamilies) {
      f.stop();
      f.release();
    }
    QT_Encoder_stop(QTPLUGIN_VIDEO_PATH_DIRECT);
    QT_Encoder_release();
    QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // both streams off for the next test
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
    EXPECT_EQ(testfiles::openFileCount(), filesBefore);
  }
  int filesBefore = -1;
};

TEST_F(CallOrderTest, ReaderFamilies) {
  for (const ReaderFamily& f : kReaderFamilies) {
    // Attributes read from a fresh movie, before any row runs. Rows that keep their movie are
    // compared with these, which shows that a refused init did not replace it. The release returns
    // the family to closed, as arrange expects.
    Outputs reference;
    ASSERT_EQ(f.init(movie().c_str()), 0);
    ASSERT_EQ(f.query(reference), 0);
    f.release();
    for (const ReaderRow& row : kReaderRows) {
      SCOPED_TRACE(std::string(f.name) + ", " + name(row.state) + ": " + name(row.call));
      const int files = testfiles::openFileCount();
      arrange(f, row.state);
      // Taken after arrange, so that the comparison below sees only what the tested call changed
      // and not what reaching the state needed.
      const qt::MediaLayerCounts before = qt::mediaLayerCounts();
      Guards g;
      const PrintedCall printed = capture([&] { return act(f, row.call, g); });
      EXPECT_EQ(printed.result, row.result);
      EXPECT_EQ(printed.output, row.printed);
      EXPECT_TRUE(g.untouched());
      // A release must bring the counts down to nothing, so comparing with the earlier snapshot
      // would be wrong whenever the state held a movie.
      if (row.call == ReaderCall::release) {
        EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
      } else if (!opensFromClosed(row)) {  // a failed init holds its starts until release
        EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), before));
      }
      // The movie the family holds is still the one it opened.
      if (holdsMovie(row.state) && row.call != ReaderCall::release) {
        Outputs again;
        EXPECT_EQ(f.query(again), 0);
        EXPECT_TRUE(again.same(reference, true));
      }
      // Returns the family to closed for the next row. Rows that already stopped or released go
      // through this as well, since both calls may be repeated.
      f.stop();
      f.release();
      EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
      EXPECT_EQ(testfiles::openFileCount(), files);
    }
  }
}

// One null output at a time, the others guarded: nothing is written.
TEST_F(CallOrderTest, GetAttrWithANullOutputWritesNothing) {
  ASSERT_EQ(QT_CODEC_init(movie().c_str()), 0);
  ASSERT_EQ(QT_Play_init(movie().c_str()), 0);
  for (int missing = 0; missing < 11; ++missing) {
    SCOPED_TRACE("output " + std::to_string(missing + 1) + " null");
    Outputs o;
    char* names[2] = {o.videoName, o.audioName};
    // Turns the output at position missing into a null of its own pointer type and passes the
    // others through. The numbers follow the decoder's argument order, 0 to 10, with the name
    // array at 8.
    const auto pick = [&](auto* p, int i) { return i == missing ? nullptr : p; };
    EXPECT_EQ(QT_CODEC_GetAttr(pick(&o.audioTrack, 0), pick(&o.videoTrack, 1), pick(&o.width, 2), pick(&o.height, 3),
                               pick(&o.frameRate, 4), pick(&o.channels, 5), pick(&o.sampleRate, 6),
                               pick(&o.bitsPerSample, 7), pick(names, 8), pick(&o.audioSeconds, 9),
                               pick(&o.videoSeconds, 10)),
              -1);
    EXPECT_TRUE(o.untouched());
    if (missing == 8) continue;  // the player takes no names
    // The player's list has no name array, so positions after 8 move down by one. With missing at
    // 9 the decoder loses audioSeconds and skip is 8, which is audioSeconds in the player's list
    // too; missing at 3 is height in both.
    const int skip = missing > 8 ? missing - 1 : missing;
    const auto pickPlayer = [&](auto* p, int i) { return i == skip ? nullptr : p; };
    EXPECT_EQ(QT_Play_GetAttr(pickPlayer(&o.audioTrack, 0), pickPlayer(&o.videoTrack, 1), pickPlayer(&o.width, 2),
                              pickPlayer(&o.height, 3), pickPlayer(&o.frameRate, 4), pickPlayer(&o.channels, 5),
                              pickPlayer(&o.sampleRate, 6), pickPlayer(&o.bitsPerSample, 7),
                              pickPlayer(&o.audioSeconds, 8), pickPlayer(&o.videoSeconds, 9)),
              -1);
    EXPECT_TRUE(o.untouched());
  }
  // A null name buffer is skipped; the other one is filled.
  Outputs o;
  // Only the entry for the video name is null, while the array itself is present. That is not a
  // missing output, so the call succeeds, unlike the case above where the whole array is null.
  char* names[2] = {nullptr, o.audioName};
  EXPECT_EQ(QT_CODEC_GetAttr(&o.audioTrack, &o.videoTrack, &o.width, &o.height, &o.frameRate, &o.channels,
                             &o.sampleRate, &o.bitsPerSample, names, &o.audioSeconds, &o.videoSeconds),
            0);
  EXPECT_STREQ(o.videoName, kUntouchedName);
  EXPECT_STRNE(o.audioName, kUntouchedName);
}

// ---- The encoder family -----------------------------------------------------

constexpr int kWidth = 32, kHeight = 24;
constexpr uint32_t kY420 = QTPLUGIN_FOURCC('y', '4', '2', '0');
constexpr uint32_t kJpeg = QTPLUGIN_FOURCC('j', 'p', 'e', 'g');
constexpr int32_t kDirect = QTPLUGIN_VIDEO_PATH_DIRECT, kSequence = QTPLUGIN_VIDEO_PATH_SEQUENCE;

std::string outputPath() { return testfiles::scratchDirectory() + "/call_order.mov"; }

constexpr uint32_t kPcm = QTPLUGIN_FOURCC('N', 'O', 'N', 'E'), kTwos = QTPLUGIN_FOURCC('t', 'w', 'o', 's');
constexpr int32_t kBlockBytes = 4096;

// Leaves the sound values at 0, which turns the sound track off. The defaults describe a valid
// movie, so a caller can spoil one value at a time.
void videoOnly(int32_t width = kWidth, int32_t height = kHeight, int32_t frameDuration = 1, int32_t timeScale = 25) {
  QT_Encoder_SetParams(width, height, frameDuration, timeScale, kY420, kJpeg, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Zero video values turn the picture track off. Source and destination sound have the same
// channels, rate and sample size, so a failure in the block length test cannot come from a rate
// conversion.
void soundOnly() {
  QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 1, 8000, 16, kPcm, 1, 8000, 16, kTwos);
  QT_Encoder_a_SetParamsDst(1, 8000, 16);
}

void videoAndSound() {
  QT_Encoder_SetParams(kWidth, kHeight, 1, 25, kY420, kJpeg, 1, 8000, 16, kPcm, 1, 8000, 16, kTwos);
  QT_Encoder_a_SetParamsDst(1, 8000, 16);
}

// Ordered like ReaderState, because arrange compares with >=. created and configured both hold a
// movie with no track started; they differ only in that configured has its video and sound
// parameters set.
enum class EncoderState { closed, failedInit, released, created, configured, writing, stopped };

// The name does more than label a failure: the test takes a row whose name begins with "release"
// for a release call and then expects empty counts. Keep that prefix on release rows and off all
// others.
struct EncoderRow {
  const char* name;
  EncoderState state;
  int32_t (*call)(Guards&);
  int32_t result;
  const char* printed;
};

// Needs a closed encoder with its parameters cleared. The state created sets none and depends on
// the zeros left by the previous row or test; otherwise its "video off" and "sound off" rows would
// start real tracks. As an example, stopped runs videoAndSound, init, start and stop, while
// released runs videoAndSound, init and release.
void arrange(EncoderState state) {
  testing::internal::CaptureStdout();
  if (state != EncoderState::created) videoAndSound();
  if (state == EncoderState::failedInit) {
    EXPECT_EQ(QT_Encoder_init(""), -1);
  }
  // released is included so that there is a movie to release two lines further down.
  if (state >= EncoderState::released) {
    EXPECT_EQ(QT_Encoder_init(outputPath().c_str()), 0);
  }
  if (state == EncoderState::released) QT_Encoder_release();
  int32_t block = 0;
  if (state >= EncoderState::writing) {
    EXPECT_EQ(QT_Encoder_start(&block, kBlockBytes, kDirect), 0);
  }
  if (state == EncoderState::stopped) {
    EXPECT_EQ(QT_Encoder_stop(kDirect), 0);
  }
  testing::internal::GetCapturedStdout();
}

// Large enough for a 32 x 24 frame and for a block, and never written.
const uint8_t* frame(Guards& g) { return g.bytes.data(); }

// Compared exactly, so the space before the line break is part of the expected text, here and in
// the audio message.
constexpr const char* kVideoError = "video encoder error! \n";
constexpr const char* kAudioError = "audio encoder error! \n";
constexpr const char* kCreateError = "create file error. Exiting.\n";

// Each row arranges its own state, so rows can be added or moved freely. Out of turn, the two
// streams answer differently: a video frame gives -1 and a message, while audio gives 0, prints
// nothing and leaves bytesOut alone. Audio reports an error only while writing, when an argument
// is null.
const EncoderRow kEncoderRows[] = {
    // Without a movie to write into.
    {"start", EncoderState::closed,
     [](Guards& g) { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); }, -1, ""},
    {"video_start", EncoderState::closed, [](Guards&) { return QT_Encoder_video_start(kDirect); }, -1, ""},
    {"video", EncoderState::closed, [](Guards& g) { return QT_Encoder_video(frame(g), 0, &g.bytesOut, kDirect); },
     -1, kVideoError},
    {"stop", EncoderState::closed, [](Guards&) { return QT_Encoder_stop(kDirect); }, -1, ""},
    {"video_stop", EncoderState::closed, [](Guards&) { return QT_Encoder_video_stop(kDirect); }, -1, ""},
    {"audio_start", EncoderState::closed,
     [](Guards& g) { return QT_Encoder_audio_start(&g.blockBytesOut, kBlockBytes); }, -1, ""},
    {"audio", EncoderState::closed, [](Guards& g) { return QT_Encoder_audio(frame(g), 0, &g.bytesOut); }, 0, ""},
    {"audio_stop", EncoderState::closed, [](Guards&) { return QT_Encoder_audio_stop(); }, -1, ""},
    {"release", EncoderState::closed, [](Guards&) { return QT_Encoder_release(); }, 0, ""},
    {"ftell", EncoderState::closed, [](Guards&) { return QT_Encoder_ftell(); }, 0, ""},
    {"init(null)", EncoderState::closed, [](Guards&) { return QT_Encoder_init(nullptr); }, -1, kCreateError},
    {"init(256 bytes)", EncoderState::closed,
     [](Guards&) { return QT_Encoder_init(std::string(QTPLUGIN_PATH_MAX + 1, 'm').c_str()); }, -1, kCreateError},
    {"init(folder)", EncoderState::closed,
     [](Guards&) { return QT_Encoder_init(testfiles::scratchDirectory().c_str()); }, -1, kCreateError},
    {"start", EncoderState::failedInit,
     [](Guards& g) { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); }, -1, ""},
    {"video", EncoderState::failedInit,
     [](Guards& g) { return QT_Encoder_video(frame(g), 0, &g.bytesOut, kDirect); }, -1, kVideoError},
    {"audio_start", EncoderState::failedInit,
     [](Guards& g) { return QT_Encoder_audio_start(&g.blockBytesOut, kBlockBytes); }, -1, ""},
    {"release", EncoderState::failedInit, [](Guards&) { return QT_Encoder_release(); }, 0, ""},
    {"start", EncoderState::released,
     [](Guards& g) { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); }, -1, ""},
    {"video_start", EncoderState::released, [](Guards&) { return QT_Encoder_video_start(kSequence); }, -1, ""},
    {"release", EncoderState::released, [](Guards&) { return QT_Encoder_release(); }, 0, ""},
    // A movie, before its tracks start.
    {"init", EncoderState::created, [](Guards&) { return QT_Encoder_init(outputPath().c_str()); }, -1, ""},
    {"video", EncoderState::configured,
     [](Guards& g) { return QT_Encoder_video(frame(g), 0, &g.bytesOut, kDirect); }, -1, kVideoError},
    {"stop", EncoderState::configured, [](Guards&) { return QT_Encoder_stop(kDirect); }, -1, ""},
    {"video_stop", EncoderState::configured, [](Guards&) { return QT_Encoder_video_stop(kSequence); }, -1, ""},
    {"audio", EncoderState::configured, [](Guards& g) { return QT_Encoder_audio(frame(g), 0, &g.bytesOut); }, 0,
     ""},
    {"audio_stop", EncoderState::configured, [](Guards&) { return QT_Encoder_audio_stop(); }, -1, ""},
    {"audio_start, sound off", EncoderState::created,
     [](Guards& g) { return QT_Encoder_audio_start(&g.blockBytesOut, kBlockBytes); }, 0, ""},
    {"start, video off", EncoderState::created,
     [](Guards& g) { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); }, 0, ""},
    {"video_start, video off", EncoderState::created, [](Guards&) { return QT_Encoder_video_start(kDirect); }, 0,
     ""},
    // Writing.
    {"start again", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); }, -1, ""},
    {"video_start again", EncoderState::writing, [](Guards&) { return QT_Encoder_video_start(kDirect); }, -1, ""},
    {"video, null frame", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_video(nullptr, 0, &g.bytesOut, kDirect); }, -1, kVideoError},
    {"video, null bytesOut", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_video(frame(g), 0, nullptr, kDirect); }, -1, kVideoError},
    {"video, other path", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_video(frame(g), 0, &g.bytesOut, kSequence); }, -1, kVideoError},
    {"audio_start again", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_audio_start(&g.blockBytesOut, kBlockBytes); }, -1, ""},
    {"audio, null samples", EncoderState::writing,
     [](Guards& g) { return QT_Encoder_audio(nullptr, 0, &g.bytesOut); }, -1, kAudioError},
    {"audio, null bytesOut", EncoderState::writing, [](Guards& g) { return QT_Encoder_audio(frame(g), 0, nullptr); },
     -1, kAudioError},
    {"stop, other path", EncoderState::writing, [](Guards&) { return QT_Encoder_stop(kSequence); }, -1, ""},
    {"init", EncoderState::writing, [](Guards&) { return QT_Encoder_init(outputPath().c_str()); }, -1, ""},
    {"release without stop", EncoderState::writing, [](Guards&) { return QT_Encoder_release(); }, 0, ""},
    // After stop.
    {"video", EncoderState::stopped, [](Guards& g) { return QT_Encoder_video(frame(g), 0, &g.bytesOut, kDirect); },
     -1, kVideoError},
    {"stop again", EncoderState::stopped, [](Guards&) { return QT_Encoder_stop(kDirect); }, -1, ""},
    {"video_stop again", EncoderState::stopped, [](Guards&) { return QT_Encoder_video_stop(kDirect); }, -1, ""},
    {"audio", EncoderState::stopped, [](Guards& g) { return QT_Encoder_audio(frame(g), 0, &g.bytesOut); }, 0, ""},
    {"audio_stop again", EncoderState::stopped, [](Guards&) { return QT_Encoder_audio_stop(); }, -1, ""},
    {"release", EncoderState::stopped, [](Guards&) { return QT_Encoder_release(); }, 0, ""},
};

TEST_F(CallOrderTest, EncoderFamily) {
  for (const EncoderRow& row : kEncoderRows) {
    SCOPED_TRACE(std::string(row.name) + " (state " + std::to_string(int(row.state)) + ")");
    const int files = testfiles::openFileCount();
    arrange(row.state);
    const qt::MediaLayerCounts before = qt::mediaLayerCounts();
    Guards g;
    const PrintedCall printed = capture([&] { return row.call(g); });
    EXPECT_EQ(printed.result, row.result);
    EXPECT_EQ(printed.output, row.printed);
    EXPECT_TRUE(g.untouched());
    // Holds for "release without stop" as well, which must also empty the counts. Unlike the
    // readers' table, this one needs no exception for a failed init: init with a bad path must
    // leave the encoder's counts as they were.
    const bool release = std::strncmp(row.name, "release", 7) == 0;
    EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), release ? qt::MediaLayerCounts{} : before));
    testing::internal::CaptureStdout();
    // The result is not checked, since it depends on the row: 0 if the tracks still run, -1 if
    // they never started or have stopped. The release after it must give 0 from every state.
    QT_Encoder_stop(kDirect);
    EXPECT_EQ(QT_Encoder_release(), 0);
    // Parameters outlive a release, so they are cleared here. Without this, a created row would
    // inherit the picture and sound settings of the row before it.
    QT_Encoder_SetParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
    EXPECT_EQ(testfiles::openFileCount(), files);
  }
}

// Sizes and timings that no track can take fail at the track's start, and
// the movie is still finished and closed.
TEST_F(CallOrderTest, EncoderRefusesAbsurdVideoParameters) {
  struct Case {
    int32_t width, height, frameDuration, timeScale;
  };
  // Each case spoils the size or the timing and leaves the other valid. The last has both timing
  // values at INT_MIN: their quotient is 1, so a check of the ratio alone would let it through.
  for (const Case& c : {Case{-32, 24, 1, 25}, Case{32, INT_MIN, 1, 25}, Case{INT_MAX, INT_MAX, 1, 25},
                        Case{16385, 24, 1, 25}, Case{32, 24, 0, 25}, Case{32, 24, -1, 25}, Case{32, 24, 1, 0},
                        Case{32, 24, 1, INT_MIN}, Case{32, 24, INT_MIN, INT_MIN}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.frameDuration) +
                 "/" + std::to_string(c.timeScale));
    ASSERT_EQ(QT_Encoder_init(outputPath().c_str()), 0);
    // Set after init here, but before it in arrange: the parameters count when the track starts,
    // so init succeeds even with values that start will refuse.
    videoOnly(c.width, c.height, c.frameDuration, c.timeScale);
    Guards g;
    const PrintedCall started = capture([&] { return QT_Encoder_start(&g.blockBytesOut, kBlockBytes, kDirect); });
    // Shows that the failed start left no half-open track behind: the frame is refused like one
    // sent before any start. The local name hides the helper function frame, so the guard bytes
    // are passed directly.
    const PrintedCall frame = capture([&] { return QT_Encoder_video(g.bytes.data(), 0, &g.bytesOut, kDirect); });
    EXPECT_EQ(started.result, -1);
    EXPECT_FALSE(started.output.empty());
    EXPECT_EQ(frame.result, -1);
    EXPECT_EQ(frame.output, kVideoError);
    EXPECT_TRUE(g.untouched());
    EXPECT_EQ(QT_Encoder_release(), 0);
    EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
  }
}

// A block length the converter cannot take as asked falls back (twice it, four
// times it, 20480 bytes); what is accepted is written, and one block of it
// converts. A length whose buffers cannot be had fails, writing nothing.
TEST_F(CallOrderTest, EncoderTakesAnyBlockLength) {
  // Covers negative and zero lengths, lengths smaller than a 16-bit sample or not a multiple of
  // one, a large one, and one whose buffers may be impossible to allocate. The test accepts either
  // outcome for each, provided the outputs agree with it.
  for (int32_t asked : {INT_MIN, -4096, 0, 1, 3, 1 << 20, INT_MAX}) {
    SCOPED_TRACE(asked);
    ASSERT_EQ(QT_Encoder_init(outputPath().c_str()), 0);
    soundOnly();
    int32_t accepted = kGuardCount;
    const PrintedCall started = capture([&] { return QT_Encoder_audio_start(&accepted, asked); });
    if (started.result != 0) {
      EXPECT_EQ(started.result, -1);
      EXPECT_EQ(started.output, "NewPtrClear error");
      EXPECT_EQ(accepted, kGuardCount);
    }
    // Widened to 64 bits because 4 * INT_MAX is 8589934588, beyond int32_t. After a failed start
    // it is the guard value, so the check below then asks only that accepted was left alone. For a
    // request of 3 that succeeds, the allowed lengths are 3, 6, 12 and 20480.
    const int64_t a = started.result == 0 ? asked : kGuardCount;
    EXPECT_TRUE(accepted == a || accepted == 2 * a || accepted == 4 * a || accepted == 20480) << accepted;
    // The limit of 1048576 bytes keeps the test from allocating a huge block itself when a very
    // large length is accepted.
    if (started.result == 0 && accepted <= (1 << 20)) {
      // Sized by the accepted length and not the requested one, because the converter reads a
      // whole accepted block.
      const std::vector<uint8_t> samples(size_t(accepted), 0);
      int32_t bytes = kGuardCount;
      EXPECT_EQ(QT_Encoder_audio(samples.data(), 0, &bytes), 0);
      // Zero is allowed, as a converter may hold a block back before it delivers anything. The
      // guard is negative, so this also proves that the call wrote its output.
      EXPECT_GE(bytes, 0);
    }
    EXPECT_EQ(QT_Encoder_stop(kDirect), started.result);  // a sound track that did not start cannot stop
    EXPECT_EQ(QT_Encoder_release(), 0);
    EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
  }
}

// The table look-ups answer any number: the neutral codes for numbers they do not know.
TEST_F(CallOrderTest, FormatLookUpsTakeAnyNumber) {
  // Runs without init and mixes both extremes of the type with small and mid-range numbers. Check
  // is called with the unknown number on both sides and then on each side next to
  // QTPLUGIN_CODEC_NONE, so one known side must not turn the answer into a match.
  for (int32_t id : {INT_MIN, -2, 0, 3, 999, 1002, INT_MAX}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(QT_Encoder_get_v_outformat(id), kY420);
    EXPECT_EQ(QT_Encoder_get_a_outformat(id), QTPLUGIN_FOURCC('Q', 'D', 'M', '2'));
    EXPECT_EQ(QT_Encoder_Check(id, id), 0u);
    EXPECT_EQ(QT_Encoder_Check(id, QTPLUGIN_CODEC_NONE), 0u);
    EXPECT_EQ(QT_Encoder_Check(QTPLUGIN_CODEC_NONE, id), 0u);
  }
  // The look-ups must work without starting anything in the media layer, since a caller may use
  // them with no movie open and would have nothing to release.
  EXPECT_TRUE(sameCounts(qt::mediaLayerCounts(), {}));
}

}  // namespace
