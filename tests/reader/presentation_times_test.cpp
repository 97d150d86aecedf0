// SPDX-License-Identifier: LGPL-2.1-or-later
// Whole decode passes through the exports on movies whose times the atoms
// give in ways the edit list does not: composition offsets without an edit
// list (the first frame and the first sound block against ffprobe's), and a
// fragmented recording whose edit predates its fragments (what the pass
// delivers against what the attributes report).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/atom_bytes.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/host_decode.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

struct Pass {
  int64_t firstVideo = -1, firstSound = -1;  // µs: the start of the first frame and of the first block
  uint64_t soundBytes = 0;
  Outputs attributes;
};

// A whole pass of the decoder family, the library choosing the stream.
Pass decodePass(const std::string& path) {
  Pass pass;
  EXPECT_EQ(QT_CODEC_init(path.c_str()), 0) << path;
  EXPECT_EQ(pass.attributes.decoderQuery(), 0) << path;
  const size_t capacity = size_t(pass.attributes.width) * size_t(pass.attributes.height) * 3 / 2 + 32768;
  EXPECT_EQ(QT_CODEC_start(), 0) << path;
  for (int calls = 0; calls < 100000; ++calls) {
    bool guardsIntact = true;
    const Delivery d = decodeOnce(Family::decoder, 0, capacity, guardsIntact);
    EXPECT_TRUE(guardsIntact);
    if (d.track > 0 && d.track == pass.attributes.videoTrack && pass.firstVideo < 0) pass.firstVideo = int64_t(d.start);
    if (d.track > 0 && d.track == pass.attributes.audioTrack) {
      if (pass.firstSound < 0) pass.firstSound = int64_t(d.start);
      pass.soundBytes += uint64_t(d.size);
    }
    if (d.result == 1) break;
  }
  QT_CODEC_stop();
  QT_CODEC_release();
  return pass;
}

// The best effort timestamp of the first frame of stream `type` ("v", "a"), in µs.
double firstFrameTime(const std::string& path, const char* type) {
  const std::string time = probe::run(std::string("ffprobe -v error -select_streams ") + type +
                                      ":0 -show_entries frame=best_effort_timestamp_time -read_intervals %+#1"
                                      " -of csv=p=0 '" + path + "' 2>/dev/null");
  return time.empty() ? -1 : std::stod(time) * 1e6;
}

// B-frames without an edit list: each frame shows at its composition time,
// the first one 0.08 s in, while the sound starts at 0, as ffmpeg and
// GStreamer show them.
TEST(PresentationTimesTest, CompositionOffsetsWithoutEditsKeepSync) {
  for (const char* file : {"avc1_aac_noedit.mp4", "avc1_aac_noedit_faststart.mp4", "frag_keyframe.mov",
                           "frag_empty_moov.mov", "gst_frag_noedit.mp4"}) {
    SCOPED_TRACE(file);
    const std::string path = testfiles::movie(file);
    const Pass pass = decodePass(path);
    const double video = firstFrameTime(path, "v"), sound = firstFrameTime(path, "a");
    EXPECT_NEAR(video, 80000, 1);
    EXPECT_NEAR(double(pass.firstVideo), video, 1);
    EXPECT_NEAR(double(pass.firstSound), sound, 1);
  }
}

// A recorder's fragmented movie: the 'moov' holds the first second of the
// sound and an edit over just those samples (from AAC's priming on), written
// before the fragments that follow. ffmpeg writes such a movie with an edit
// of no length, which is patched to the length of the 'moov''s own samples.
std::vector<uint8_t> recording(const std::string& name) {
  const std::string path = testfiles::scratchDirectory() + "/" + name;
  probe::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=3 -c:a aac"
             " -movflags frag_keyframe -frag_duration 1000000 -use_editlist 1 '" + path + "'");
  std::vector<uint8_t> bytes = testfiles::readAll(path);
  const size_t tkhd = testatoms::atomOffset(bytes, "tkhd"), elst = testatoms::atomOffset(bytes, "elst");
  EXPECT_EQ(bytes[tkhd + 8], 0);  // version 0: the duration after the times, the track ID and 4 spare bytes
  EXPECT_EQ(testatoms::getU32(bytes, elst + 8), 0u);   // version 0
  EXPECT_EQ(testatoms::getU32(bytes, elst + 12), 1u);  // one entry
  EXPECT_EQ(testatoms::getU32(bytes, elst + 16), 0u);  // of no length
  testatoms::putU32(bytes, elst + 16, testatoms::getU32(bytes, tkhd + 28));
  return bytes;
}

// The same with a 'mehd' that gives the whole movie's length: 'sbgp' (AAC's
// roll group, which nothing here reads) makes room for it and a 'free' at the
// end of the 'mvex', the last atom of the 'moov', so that no offset moves.
std::vector<uint8_t> withMovieLength(std::vector<uint8_t> bytes, uint32_t length) {
  const size_t sbgp = testatoms::atomOffset(bytes, "sbgp");
  const uint32_t room = testatoms::getU32(bytes, sbgp);
  for (const char* parent : {"trak", "mdia", "minf", "stbl"}) {
    const size_t at = testatoms::atomOffset(bytes, parent);
    testatoms::putU32(bytes, at, testatoms::getU32(bytes, at) - room);
  }
  const size_t mvex = testatoms::atomOffset(bytes, "mvex");
  testatoms::putU32(bytes, mvex, testatoms::getU32(bytes, mvex) + room);
  const size_t moovEnd = mvex + testatoms::getU32(bytes, mvex) - room;
  std::vector<uint8_t> added = testatoms::concat(
      {testatoms::makeAtom("mehd", testatoms::concat({testatoms::u32Bytes(0), testatoms::u32Bytes(length)})),
       testatoms::makeAtom("free", std::vector<uint8_t>(room - 24, 0))});
  bytes.insert(bytes.begin() + long(moovEnd), added.begin(), added.end());
  bytes.erase(bytes.begin() + long(sbgp), bytes.begin() + long(sbgp + room));
  return bytes;
}

TEST(PresentationTimesTest, AnEditOverTheMoovsSamplesRunsOnThroughTheFragments) {
  const std::vector<uint8_t> patched = recording("recording_source.3gp");
  const size_t elst = testatoms::atomOffset(patched, "elst");
  const int64_t editStart = testatoms::getU32(patched, elst + 20);  // AAC's priming, in media units
  ASSERT_EQ(testatoms::getU32(patched, testatoms::atomOffset(patched, "mvhd") + 20), 1000u);  // ms
  const std::string plain = testfiles::writeScratchFile("recording.3gp", patched);
  const json sound = probe::firstStream(probe::streams(plain), "audio");
  ASSERT_FALSE(sound.is_null());
  const int64_t rate = 22050, samples = sound["duration_ts"].get<int64_t>();
  ASSERT_GT(samples, 2 * rate);  // the fragments hold most of them
  // A recorder's 'mehd' gives the media's length (in whole milliseconds),
  // which the edit from the priming on cannot reach: it ends with the samples.
  const auto movieLength = uint32_t(samples * 1000 / rate);
  for (const std::string& path : {plain, testfiles::writeScratchFile("recording_mehd.3gp",
                                                                     withMovieLength(patched, movieLength))}) {
    SCOPED_TRACE(path);
    const Pass pass = decodePass(path);
    const int64_t delivered = int64_t(pass.soundBytes / 2);  // mono, 16 bits
    EXPECT_EQ(delivered, samples - editStart);
    // The attributes report the media, the edit's start included.
    EXPECT_NEAR(pass.attributes.audioSeconds, double(delivered + editStart) / rate, 1e-9);
  }
}

}  // namespace
