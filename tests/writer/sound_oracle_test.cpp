// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound tracks written through the exports, judged by ffprobe, ffmpeg's
// decoders, MediaInfo, GStreamer and our own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "qtplugin.h"
#include "tests/support/pcm.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

enum class Check { exact, g711, within, resampled };

struct SoundCase {
  const char* name;
  writing::SoundMovie movie;
  const char* ffmpegCodec;
  Check check;
  const char* mediaInfoFormat;
  // GStreamer 1.22 decodes µ-law of 1 or 2 channels only (ffmpeg's own 8-channel movie neither).
  bool gstreamerDecodes = true;
};

const SoundCase kCases[] = {
    {"twos_stereo", {fourcc("twos"), 2, 44100, 16}, "pcm_s16be", Check::exact, "PCM"},
    {"sowt_mono_from_8bit", {fourcc("sowt"), 1, 22050, 16, 1, 22050, 8}, "pcm_s16le", Check::exact, "PCM"},
    {"raw_8bit", {fourcc("raw "), 1, 8000, 8, 1, 8000, 8}, "pcm_u8", Check::exact, "PCM"},
    {"twos_8bit", {fourcc("twos"), 2, 11025, 8, 2, 11025, 16}, "pcm_s8", Check::exact, "PCM"},
    {"ulaw", {fourcc("ulaw"), 1, 8000, 16, 1, 8000, 16}, "pcm_mulaw", Check::g711, "ADPCM"},
    {"alaw", {fourcc("alaw"), 2, 16000, 16, 2, 16000, 16}, "pcm_alaw", Check::g711, "ADPCM"},
    // Another rate and channel count: libswresample converts; the length follows the rate.
    {"twos_resampled_mono", {fourcc("twos"), 1, 22050, 16, 2, 44100, 16}, "pcm_s16be", Check::resampled, "PCM"},
    {"ulaw_resampled_stereo", {fourcc("ulaw"), 2, 8000, 16, 1, 11025, 16}, "pcm_mulaw", Check::resampled, "ADPCM"},
    {"ima4_stereo", {fourcc("ima4"), 2, 44100, 16}, "adpcm_ima_qt", Check::within, "ADPCM"},
    {"none_16bit", {fourcc("NONE"), 2, 44100, 16}, "pcm_s16be", Check::exact, "PCM"},
    {"none_8bit", {fourcc("NONE"), 1, 8000, 8, 1, 8000, 8}, "pcm_u8", Check::exact, "PCM"},
    // 65536 Hz and more take a version 2 description: PCM as 'lpcm' with its
    // layout flags, IMA 4:1 counted in packets, as FFmpeg writes them.
    {"twos_96k", {fourcc("twos"), 2, 96000, 16, 2, 96000, 16}, "pcm_s16be", Check::exact, "PCM"},
    {"twos_88k_mono", {fourcc("twos"), 1, 88200, 16, 1, 88200, 16}, "pcm_s16be", Check::exact, "PCM"},
    {"twos_192k_8ch", {fourcc("twos"), 8, 192000, 16, 8, 192000, 16, 16384}, "pcm_s16be", Check::exact, "PCM"},
    {"twos_8bit_176k", {fourcc("twos"), 2, 176400, 8, 2, 176400, 16}, "pcm_s8", Check::exact, "PCM"},
    {"sowt_176k_8ch", {fourcc("sowt"), 8, 176400, 16, 8, 176400, 16, 16384}, "pcm_s16le", Check::exact, "PCM"},
    {"raw_8bit_96k", {fourcc("raw "), 2, 96000, 8, 2, 96000, 8}, "pcm_u8", Check::exact, "PCM"},
    {"none_16bit_192k", {fourcc("NONE"), 1, 192000, 16, 1, 192000, 16}, "pcm_s16be", Check::exact, "PCM"},
    {"none_8bit_88k_8ch", {fourcc("NONE"), 8, 88200, 8, 8, 88200, 8, 16384}, "pcm_u8", Check::exact, "PCM"},
    {"ulaw_96k_8ch", {fourcc("ulaw"), 8, 96000, 16, 8, 96000, 16, 16384}, "pcm_mulaw", Check::g711, "ADPCM", false},
    {"alaw_192k", {fourcc("alaw"), 2, 192000, 16, 2, 192000, 16}, "pcm_alaw", Check::g711, "ADPCM"},
    {"ima4_96k", {fourcc("ima4"), 2, 96000, 16, 2, 96000, 16}, "adpcm_ima_qt", Check::within, "ADPCM"},
    {"ima4_176k_mono", {fourcc("ima4"), 1, 176400, 16, 1, 176400, 16}, "adpcm_ima_qt", Check::within, "ADPCM"},
};

std::vector<uint8_t> readFile(const std::string& path) { return testfiles::readAll(path); }

// ffmpeg's decode of the movie's sound as 16-bit little-endian PCM.
std::vector<uint8_t> decodedSound(const std::string& movie, const std::string& folder) {
  const std::string out = folder + "/decoded.raw";
  probe::run("ffmpeg -v error -y -i '" + movie + "' -f s16le -acodec pcm_s16le '" + out + "'");
  return readFile(out);
}

// The source as 16-bit little-endian samples, the form ffmpeg decodes to.
std::vector<uint8_t> widened(const std::vector<uint8_t>& source, int bits) {
  return bits == 16 ? source : widenedFrom8Bits(source);
}

// Signal-to-noise ratio in dB of `decoded` against `original`, both 16-bit little-endian.
double snr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i + 1 < std::min(original.size(), decoded.size()); i += 2) {
    const double a = int16_t(original[i] | original[i + 1] << 8), b = int16_t(decoded[i] | decoded[i + 1] << 8);
    signal += a * a;
    noise += (a - b) * (a - b);
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The samples of a WAV file: what follows its "data" chunk header.
std::vector<uint8_t> wavSamples(const std::vector<uint8_t>& wav) {
  const char kData[] = {'d', 'a', 't', 'a'};
  const auto found = std::search(wav.begin(), wav.end(), std::begin(kData), std::end(kData));
  return found == wav.end() || wav.end() - found < 8 ? std::vector<uint8_t>() : std::vector<uint8_t>(found + 8, wav.end());
}

class WrittenSound : public testing::TestWithParam<SoundCase> {};

TEST_P(WrittenSound, ReadsBackAsWritten) {
  const SoundCase& c = GetParam();
  const writing::SoundMovie& m = c.movie;
  const std::string folder = testfiles::scratchDirectory();
  const std::string path = folder + "/" + c.name + ".mov";
  const writing::WrittenSound written = writing::writeSoundMovie(path, m);
  ASSERT_EQ(written.output, "");
  ASSERT_EQ(written.start, 0);
  EXPECT_EQ(written.blockBytes, m.blockBytes);
  EXPECT_EQ(written.stop, 0);
  EXPECT_EQ(written.release, 0);
  const size_t sourceFrames = written.source.size() / size_t(m.sourceChannels * (m.sourceBits / 8));
  const bool resampled = c.check == Check::resampled;
  // The converter's last frames, added at the stop, are not a block's: they count in ftell only.
  if (!resampled) {
    EXPECT_EQ(QT_Encoder_ftell(), written.bytes);
  }
  const double frames = resampled ? std::round(double(sourceFrames) * m.rate / m.sourceRate) : double(sourceFrames);

  const nlohmann::json audio = probe::firstStream(probe::streams(path), "audio");
  ASSERT_FALSE(audio.is_null());
  EXPECT_EQ(audio["codec_name"], c.ffmpegCodec);
  EXPECT_EQ(audio["channels"], m.channels);
  EXPECT_EQ(probe::number(audio["sample_rate"]), m.rate);
  // ima4 ends on a whole packet of 64 frames, filled with silence.
  const double expectedFrames = m.format == fourcc("ima4") ? std::ceil(frames / 64.0) * 64 : frames;
  EXPECT_NEAR(probe::number(audio["duration_ts"]), expectedFrames, resampled ? 2 : 0);

  const std::vector<uint8_t> fromFfmpeg = decodedSound(path, folder);
  std::vector<uint8_t> decoded = fromFfmpeg;
  const std::vector<uint8_t> source = widened(written.source, m.sourceBits);
  if (c.check == Check::exact) {
    // 8 bits keep the high byte of each 16-bit sample.
    std::vector<uint8_t> expected = source;
    if (m.bits == 8)
      for (size_t i = 0; i < expected.size(); i += 2) expected[i] = 0;
    EXPECT_EQ(decoded, expected);
  } else if (c.check == Check::g711) {
    // The reference: ffmpeg's own G.711 encoder on the same samples, decoded again.
    const std::string raw = folder + "/source.raw", reference = folder + "/reference.raw";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
    const std::string law = m.format == fourcc("ulaw") ? "mulaw" : "alaw";
    probe::run("ffmpeg -v error -y -f s16le -ar " + std::to_string(m.rate) + " -ac " + std::to_string(m.channels) +
               " -i '" + raw + "' -f " + law + " - | ffmpeg -v error -y -f " + law + " -ar " + std::to_string(m.rate) +
               " -ac " + std::to_string(m.channels) + " -i - -f s16le '" + reference + "'");
    EXPECT_EQ(decoded, readFile(reference));
  } else if (c.check == Check::within) {
    decoded.resize(std::min(decoded.size(), source.size()));
    const double ratio = snr(source, decoded);
    RecordProperty("snr_db", std::to_string(ratio));
    EXPECT_GT(ratio, 25.0);
  }

  // Our own reader.
  const writing::Attributes a = writing::readAttributes(path);
  ASSERT_EQ(a.init, 0);
  ASSERT_EQ(a.getAttr, 0);
  EXPECT_EQ(a.audioTrack, 1);
  EXPECT_EQ(a.channels, m.channels);
  EXPECT_EQ(a.rate, m.rate);
  EXPECT_NEAR(a.audioSeconds, expectedFrames / m.rate, resampled ? 2.0 / m.rate : 1e-9);

  // MediaInfo and GStreamer read the track with its format, channels and rate.
  const nlohmann::json info = nlohmann::json::parse(probe::run("mediainfo --Output=JSON '" + path + "'"), nullptr, false);
  ASSERT_TRUE(info.is_object());
  const nlohmann::json& track = info["media"]["track"][1];
  EXPECT_EQ(track["@type"], "Audio");
  EXPECT_EQ(track["Format"], c.mediaInfoFormat);
  EXPECT_EQ(probe::number(track["Channels"]), m.channels);
  EXPECT_EQ(probe::number(track["SamplingRate"]), m.rate);
  if (c.gstreamerDecodes) {
    const std::string discovered = probe::run("timeout -k 5 60 gst-discoverer-1.0 '" + path + "'");
    EXPECT_NE(discovered.find("Channels: " + std::to_string(m.channels)), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Sample rate: " + std::to_string(m.rate)), std::string::npos) << discovered;
    // GStreamer decodes every frame; PCM and the laws to ffmpeg's samples (its
    // IMA 4:1 decoder lays stereo out otherwise).
    const std::string gstreamed = folder + "/gstreamer.raw";
    EXPECT_EQ(probe::run("timeout -k 5 60 gst-launch-1.0 -q filesrc location='" + path +
                         "' ! qtdemux ! decodebin ! audioconvert dithering=none ! audio/x-raw,format=S16LE ! "
                         "filesink location='" + gstreamed + "' && echo read"),
              "read\n");
    const std::vector<uint8_t> theirs = readFile(gstreamed);
    if (c.check == Check::exact || c.check == Check::g711) {
      EXPECT_EQ(theirs, fromFfmpeg);
    } else if (!resampled) {
      EXPECT_EQ(theirs.size(), fromFfmpeg.size());
    }
  }

  // Our reader, through the exports, delivers every frame, the same samples
  // as ffmpeg (8-bit sound widened to 16 bits).
  const std::string wav = folder + "/ours.wav";
  EXPECT_EQ(probe::run(std::string(QTPLUG_PATH) + " -y decode --audio '" + wav + "' '" + path + "' && echo read"),
            "read\n");
  if (!resampled) {
    EXPECT_EQ(wavSamples(readFile(wav)), fromFfmpeg);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenSound, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Video and sound fed side by side alternate in the file about every half
// second, so that a player reading both never seeks far.
TEST(Interleaving, VideoAndSoundAlternateByHalfSeconds) {
  const std::string path = testfiles::scratchDirectory() + "/both.mov";
  testing::internal::CaptureStdout();
  ASSERT_EQ(QT_Encoder_init(path.c_str()), 0);
  QT_Encoder_SetParams(32, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc("twos"));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
  int32_t block = 0;
  ASSERT_EQ(QT_Encoder_start(&block, 1764 * 4, 1), 0);  // one block: a frame's time of sound
  for (int i = 0; i < 50; ++i) {
    const std::vector<uint8_t> frame = writing::patternFrame(32, 16, i);
    const std::vector<uint8_t> sound = writing::soundSamples(2, 16, 1764, size_t(i) * 1764);
    int32_t bytes = 0;
    ASSERT_EQ(QT_Encoder_video(frame.data(), 0, &bytes, 1), 0);
    ASSERT_EQ(QT_Encoder_audio(sound.data(), 0, &bytes), 0);
  }
  ASSERT_EQ(QT_Encoder_stop(1), 0);
  ASSERT_EQ(QT_Encoder_release(), 0);
  testing::internal::GetCapturedStdout();

  const nlohmann::json streams = probe::streams(path);
  EXPECT_EQ(probe::number(probe::firstStream(streams, "video")["nb_frames"]), 50);
  EXPECT_EQ(probe::number(probe::firstStream(streams, "audio")["duration_ts"]), 50 * 1764);
  // The streams' packets in file order: runs of one stream last at most half a second.
  // ffprobe prints stream_index, duration_time, pos.
  const std::string packets = probe::run("ffprobe -v error -show_entries packet=stream_index,pos,duration_time -of csv=p=0 '" +
                                         path + "' | sort -t, -k3 -n");
  int lastStream = -1, switches = 0;
  double run = 0, longest = 0;
  std::istringstream lines(packets);
  for (std::string line; std::getline(lines, line);) {
    int stream = 0;
    double duration = 0;
    long long position = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lld", &stream, &duration, &position) != 3) continue;
    if (stream != lastStream) {
      ++switches;
      run = 0;
      lastStream = stream;
    }
    run += duration;
    longest = std::max(longest, run);
  }
  EXPECT_GE(switches, 7) << packets;
  EXPECT_LE(longest, 0.53) << packets;

  const writing::Attributes a = writing::readAttributes(path);
  ASSERT_EQ(a.init, 0);
  ASSERT_EQ(a.getAttr, 0);
  EXPECT_EQ(a.videoTrack, 1);
  EXPECT_EQ(a.audioTrack, 2);
  EXPECT_NEAR(a.frameRate, 25, 1e-9);
  EXPECT_NEAR(a.audioSeconds, 2.0, 1e-9);
  EXPECT_NEAR(a.videoSeconds, 2.0, 1e-9);
}

}  // namespace

namespace {

// Tracks that were started and given nothing leave a movie that readers open.
TEST(EmptyTracks, LeaveAReadableMovie) {
  const std::string path = testfiles::scratchDirectory() + "/nothing.mov";
  testing::internal::CaptureStdout();
  ASSERT_EQ(QT_Encoder_init(path.c_str()), 0);
  QT_Encoder_SetParams(32, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc("ima4"));
  QT_Encoder_a_SetParamsDst(2, 44100, 16);
  int32_t block = 0;
  ASSERT_EQ(QT_Encoder_start(&block, 4096, 2), 0);
  ASSERT_EQ(QT_Encoder_stop(2), 0);
  ASSERT_EQ(QT_Encoder_release(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(probe::run("ffprobe -v error -show_entries format=nb_streams -of csv=p=0 '" + path + "'"), "0\n");
}

}  // namespace
