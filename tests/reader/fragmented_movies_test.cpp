// SPDX-License-Identifier: LGPL-2.1-or-later
// Fragmented movies of every flavour ffmpeg writes, against ffprobe: the
// attributes, and every sample that GetMediaSample hands out, in bytes, sync
// flag and decode time, against ffprobe's packets.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/instances.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/movie_model.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/open_movie.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

// Each name becomes a test parameter, so adding a file here runs both tests below on it.
const char* const kMovies[] = {
    "frag_empty_moov.mov",  // every sample in fragments
    "frag_keyframe.mov",    // the first ones in the 'moov'
    "frag_dash.mp4",        // 'sidx' and 'styp' among the fragments
    "frag_cmaf.mp4",
    "frag_base_moof.mov",          // offsets from the 'moof'; PCM sound
    "frag_implicit_offsets.mp4",   // one 'moof' per track, without base offsets
    "frag_duration.mov",           // fragments of 0.2 s, not at key frames
};

json probeStreams(const std::string& path) {
  // Counting packets makes ffprobe read through the fragments and fill in nb_read_packets, which
  // the frame count is checked against. The last argument stops the parser from throwing when the
  // output is not JSON.
  return probe::streamsIn(json::parse(
      probe::run("ffprobe -v error -count_packets -show_streams -of json '" + path + "' 2>/dev/null"), nullptr, false));
}

// One sample as both sides describe it. The checksum stands in for the bytes, and dts stays in
// media time units, so nothing is rescaled or rounded before comparing.
struct Packet {
  uint32_t size = 0;
  uint32_t adler = 0;
  bool sync = false;
  int64_t dts = 0;

  bool operator==(const Packet& o) const { return size == o.size && adler == o.adler && sync == o.sync && dts == o.dts; }
};

// GoogleTest prints mismatched packets through this. std::dec must follow the checksum, or dts
// would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Packet& p) {
  return out << "{size " << p.size << ", adler32 " << std::hex << p.adler << std::dec << ", sync " << p.sync
             << ", dts " << p.dts << "}";
}

// ffprobe's packets of one stream; decode times counted from the first.
std::vector<Packet> probePackets(const std::string& path, int stream) {
  const json probed = json::parse(probe::run("ffprobe -v error -select_streams " + std::to_string(stream) +
                                             " -show_entries packet=size,dts,flags,data_hash -show_data_hash adler32"
                                             " -of json '" + path + "' 2>/dev/null"),
                                  nullptr, false);
  std::vector<Packet> packets;
  for (const json& p : probed.value("packets", json::array())) {
    // The hash reads as an algorithm name, a colon and hexadecimal digits; only the digits are
    // parsed, in base 16.
    const std::string hash = p["data_hash"].get<std::string>();
    packets.push_back({uint32_t(std::stoul(p["size"].get<std::string>())),
                       uint32_t(std::stoul(hash.substr(hash.find(':') + 1), nullptr, 16)),
                       p["flags"].get<std::string>()[0] == 'K', p["dts"].get<int64_t>()});
  }
  for (Packet& p : packets) p.dts -= packets.empty() ? 0 : packets.front().dts;
  return packets;
}

// Every sample of the media through GetMediaSample, in decode order.
std::vector<Packet> mediaSamples(Media media) {
  // The handle starts empty and GetMediaSample resizes it for each sample, so one handle serves
  // the whole loop.
  const qt::UniqueHandle data(NewHandle(0));
  std::vector<Packet> samples;
  const SampleTable& table = media->samples;
  for (uint32_t i = 0; i < table.sampleCount(); ++i) {
    long size = 0;
    TimeValue time = 0;
    short flags = 0;
    const OSErr error = GetMediaSample(media, data.get(), 0, &size, TimeValue(table.sampleTime(i)), &time, nullptr,
                                       nullptr, nullptr, 1, nullptr, &flags);
    // An ASSERT cannot be used in a function that returns a value. The loop stops instead, and the
    // shortened list then fails the caller's comparison as well.
    EXPECT_EQ(error, noErr) << "sample " << i;
    if (error != noErr) break;
    // Dereferenced anew after each call, because resizing a handle can move its block.
    const auto bytes = reinterpret_cast<const Bytef*>(*data.get());
    // Adler-32 starts from 1 by definition. The flag marks samples that are not sync samples,
    // hence the test for zero.
    samples.push_back({uint32_t(size), uint32_t(adler32(1, bytes, uInt(size))), (flags & mediaSampleNotSync) == 0,
                       int64_t(time) - int64_t(table.sampleTime(0))});
  }
  return samples;
}

class FragmentedMoviesTest : public testing::TestWithParam<const char*> {};

TEST_P(FragmentedMoviesTest, AttributesAgreeWithFfprobe) {
  const std::string path = testfiles::movie(GetParam());
  const json streams = probeStreams(path);
  ASSERT_FALSE(streams.is_null());
  ASSERT_EQ(QT_CODEC_init(path.c_str()), 0);
  Outputs o;
  ASSERT_EQ(o.decoderQuery(), 0);
  // Taken while the movie is still open, since the release follows at once.
  const int64_t frames = decoderFamily.reader.attributes().videoTrackInfo.frameCount;
  QT_CODEC_release();
  const json video = probe::firstStream(streams, "video");
  EXPECT_EQ(frames, std::stoll(video["nb_read_packets"].get<std::string>()));
  EXPECT_NEAR(o.frameRate, probe::number(video["avg_frame_rate"]), 1e-9);
  // ffprobe prints durations with six decimals, so a closer tolerance would fail on rounding
  // alone.
  EXPECT_NEAR(o.videoSeconds, probe::number(video["duration"]), 1e-6);
  const json sound = probe::firstStream(streams, "audio");
  if (sound.is_null()) {
    // Without sound, the query must leave the caller's audio track output as it was.
    EXPECT_EQ(o.audioTrack, kUntouchedTrack);
    return;
  }
  EXPECT_EQ(o.channels, sound["channels"].get<int>());
  EXPECT_NEAR(o.audioSeconds, probe::number(sound["duration"]), 1e-6);
}

TEST_P(FragmentedMoviesTest, EverySampleIsFfprobesPacket) {
  const std::string path = testfiles::movie(GetParam());
  OpenMovie open(path);
  ASSERT_TRUE(open.opened());
  for (long track = 1; track <= GetMovieTrackCount(open.movie()); ++track) {
    SCOPED_TRACE("track " + std::to_string(track));
    // Movie tracks count from 1 and ffprobe's streams from 0, so track 1 is compared with stream
    // 0. This relies on both listing them in the same order.
    const std::vector<Packet> expected = probePackets(path, int(track - 1));
    // Two empty lists would compare equal, so a probe that found nothing must fail here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(mediaSamples(open.media(size_t(track))), expected);
  }
}

// GoogleTest allows only letters, digits and underscores in test names, so a file name with its
// dot cannot serve directly.
INSTANTIATE_TEST_SUITE_P(FfmpegFragments, FragmentedMoviesTest, testing::ValuesIn(kMovies),
                         [](const testing::TestParamInfo<const char*>& info) { return probe::testName(info.param); });

}  // namespace
