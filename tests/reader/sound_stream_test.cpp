// SPDX-License-Identifier: LGPL-2.1-or-later
// The reader's sound stream on movies that ffmpeg makes at test time in each
// sound format it can encode, against ffmpeg's own decoding of the same files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "reader/movie_reader.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/pcm.h"
#include "tests/support/open_movie.h"
#include "tests/support/probe.h"
#include "tests/reader/sound_decode.h"
#include "tests/support/test_files.h"
#include "tests/support/test_movie.h"

namespace {

struct SoundCase {
  const char* name;
  const char* encode;      // ffmpeg's options for the sound
  const char* pcm;         // the raw format ffmpeg decodes to for comparison
  int channels;
  int rate;
  int bits;                // what the query reports, and the stream delivers
  double maxDifference;    // largest sample difference allowed, as a fraction of full scale; 0: exact
  // Frames of the codec's last packet that ffmpeg 5.1 delivers past the end
  // of the edit (the encoder's padding), which the stream does not.
  int padding;
  const char* decoder = nullptr;  // the decoder ffmpeg reads with, where its default is not the stream's
};

// Lengths that are no multiple of any block: 0.3 s plus a little.
const SoundCase kCases[] = {
    {"twos_stereo_44100", "-c:a pcm_s16be -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 0},
    {"sowt_mono_8000", "-c:a pcm_s16le -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"raw8_mono_22050", "-c:a pcm_u8 -ac 1 -ar 22050", "s16le", 1, 22050, 8, 0, 0},
    {"twos8_stereo_11025", "-c:a pcm_s8 -ac 2 -ar 11025", "s16le", 2, 11025, 8, 0, 0},
    {"in24_stereo_48000", "-c:a pcm_s24be -ac 2 -ar 48000", "s24le", 2, 48000, 24, 0, 0},
    {"in24_little_mono_32000", "-c:a pcm_s24le -ac 1 -ar 32000", "s24le", 1, 32000, 24, 0, 0},
    {"in32_mono_44100", "-c:a pcm_s32be -ac 1 -ar 44100", "s32le", 1, 44100, 32, 0, 0},
    {"fl32_stereo_48000", "-c:a pcm_f32be -ac 2 -ar 48000", "s32le", 2, 48000, 32, 0, 0},
    {"fl32_little_mono_22050", "-c:a pcm_f32le -ac 1 -ar 22050", "s32le", 1, 22050, 32, 0, 0},
    {"lpcm_s24_stereo_96000", "-c:a pcm_s24le -ac 2 -ar 96000", "s24le", 2, 96000, 24, 0, 0},
    {"lpcm_s16_mono_88200", "-c:a pcm_s16be -ac 1 -ar 88200", "s16le", 1, 88200, 16, 0, 0},
    // ffmpeg's version 2 descriptions of 65536 Hz and more: 'lpcm' with its flags, 'ima4' in packets.
    {"lpcm_u8_stereo_176400", "-c:a pcm_u8 -ac 2 -ar 176400", "s16le", 2, 176400, 8, 0, 0},
    {"lpcm_s16le_8ch_88200", "-c:a pcm_s16le -ac 8 -ar 88200", "s16le", 8, 88200, 16, 0, 0},
    {"ulaw_stereo_96000", "-c:a pcm_mulaw -ac 2 -ar 96000", "s16le", 2, 96000, 16, 0, 0},
    {"ima4_stereo_96000", "-c:a adpcm_ima_qt -ac 2 -ar 96000", "s16le", 2, 96000, 16, 0, 0},
    {"ima4_mono_192000", "-c:a adpcm_ima_qt -ac 1 -ar 192000", "s16le", 1, 192000, 16, 0, 0},
    {"ulaw_mono_8000", "-c:a pcm_mulaw -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"alaw_stereo_16000", "-c:a pcm_alaw -ac 2 -ar 16000", "s16le", 2, 16000, 16, 0, 0},
    {"ima4_stereo_44100", "-c:a adpcm_ima_qt -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 0},
    {"ima4_mono_8000", "-c:a adpcm_ima_qt -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"alac_stereo_44100", "-c:a alac -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 0},
    {"alac_mono_96000", "-c:a alac -ac 1 -ar 96000", "s16le", 1, 96000, 16, 0, 0},
    // The lossy decoders are FFmpeg's own; what differs is at most rounding.
    {"mp4a_stereo_44100", "-c:a aac -ac 2 -ar 44100", "s16le", 2, 44100, 16, 1.0 / 16384, 1024},
    {"mp4a_mono_22050", "-c:a aac -ac 1 -ar 22050", "s16le", 1, 22050, 16, 1.0 / 16384, 1024},
    {"mp3_stereo_48000", "-c:a libmp3lame -ac 2 -ar 48000", "s16le", 2, 48000, 16, 1.0 / 16384, 1152},
    // The same decoders as ffmpeg's (the fixed-point ones where FFmpeg has
    // them), the same samples; FLAC, lossless, at the bits it was coded with.
    {"mp2_stereo_44100", "-c:a mp2 -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 0},
    {"mp2_mp4a_mono_22050", "-c:a mp2 -ac 1 -ar 22050 -f mp4", "s16le", 1, 22050, 16, 0, 0, "mp2"},
    {"ac3_stereo_48000", "-c:a ac3 -ac 2 -ar 48000", "s16le", 2, 48000, 16, 0, 1536, "ac3_fixed"},
    {"ac3_mono_32000", "-c:a ac3 -ac 1 -ar 32000 -f mp4", "s16le", 1, 32000, 16, 0, 1536, "ac3_fixed"},
    {"eac3_stereo_44100", "-c:a eac3 -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 1536},
    {"flac_stereo_44100", "-c:a flac -ac 2 -ar 44100 -strict -2 -f mp4", "s16le", 2, 44100, 16, 0, 0},
    {"flac24_mono_96000", "-c:a flac -sample_fmt s32 -ac 1 -ar 96000 -strict -2 -f mp4", "s24le", 1, 96000, 24, 0, 0},
    {"opus_stereo_48000", "-c:a libopus -ac 2 -ar 48000 -f mp4", "s16le", 2, 48000, 16, 0, 960},
    {"gsm_mono_8000", "-c:a libgsm -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"nellymoser_mono_22050", "-c:a nellymoser -ac 1 -ar 22050", "s16le", 1, 22050, 16, 0, 0},
    // The formats FFmpeg's reader maps through the Windows format tags ('ms' and the tag).
    {"ms_adpcm_stereo_22050", "-c:a adpcm_ms -ac 2 -ar 22050", "s16le", 2, 22050, 16, 0, 0},
    {"ms_ima_adpcm_stereo_44100", "-c:a adpcm_ima_wav -ac 2 -ar 44100", "s16le", 2, 44100, 16, 0, 0},
    {"ms_ima_adpcm_mono_8000", "-c:a adpcm_ima_wav -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"ms_yamaha_mono_22050", "-c:a adpcm_yamaha -ac 1 -ar 22050", "s16le", 1, 22050, 16, 0, 0},
    {"ms_gsm_mono_8000", "-c:a libgsm_ms -ac 1 -ar 8000", "s16le", 1, 8000, 16, 0, 0},
    {"ms_g723_mono_8000", "-c:a g723_1 -ac 1 -ar 8000 -b:a 6300", "s16le", 1, 8000, 16, 0, 0},
    // ffmpeg ends G.722 a few frames past its edit, which ends within a millisecond.
    {"ms_g722_mono_16000", "-c:a g722 -ac 1 -ar 16000", "s16le", 1, 16000, 16, 0, 16},
    {"ms_swf_adpcm_mono_22050", "-c:a adpcm_swf -ac 1 -ar 22050", "s16le", 1, 22050, 16, 0, 0},
    {"ms_vorbis_stereo_44100", "-c:a libvorbis -ac 2 -ar 44100", "s16le", 2, 44100, 16, 1.0 / 16384, 2048},
    {"ms_vorbis_mono_16000", "-c:a libvorbis -ac 1 -ar 16000", "s16le", 1, 16000, 16, 1.0 / 16384, 2048},
    {"speex_mono_16000", "-c:a libspeex -ac 1 -ar 16000", "s16le", 1, 16000, 16, 1.0 / 16384, 640},
    {"speex_mono_8000", "-c:a libspeex -ac 1 -ar 8000", "s16le", 1, 8000, 16, 1.0 / 16384, 320},
    {"dts_stereo_48000", "-c:a dca -strict -2 -ac 2 -ar 48000", "s16le", 2, 48000, 16, 1.0 / 16384, 512},
};

std::string makeMovie(const SoundCase& c) {
  const std::string path = testfiles::scratchDirectory() + "/" + c.name + ".mov";
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=0.3137' " +
                              std::string(c.encode) + " '" + path + "'";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

std::vector<uint8_t> ffmpegPcm(const std::string& path, const char* format, const char* decoder = nullptr) {
  const std::string input = decoder ? std::string("-c:a ") + decoder + " -i '" : std::string("-i '");
  const std::string text =
      probe::run("ffmpeg -nostdin -v error " + input + path + "' -map 0:a:0 -f " + format + " - 2>/dev/null");
  return {text.begin(), text.end()};
}

// A little-endian signed sample of `bytes` bytes, as a fraction of full scale.
double sampleAt(const std::vector<uint8_t>& pcm, size_t index, int bytes) {
  int64_t value = 0;
  std::memcpy(&value, pcm.data() + index * size_t(bytes), size_t(bytes));
  const int shift = 64 - 8 * bytes;
  value = int64_t(uint64_t(value) << shift) >> shift;
  return double(value) / std::ldexp(1.0, 8 * bytes - 1);
}

// The stream's samples against ffmpeg's: the same, or, for a codec with
// padding, the same start, an end at most that many frames before ffmpeg's
// and samples within the case's difference.
void expectFfmpegsSamples(const DecodedSound& decoded, const std::vector<uint8_t>& expected, const SoundCase& c) {
  ASSERT_FALSE(expected.empty());
  if (c.padding == 0) {
    EXPECT_EQ(decoded.pcm.size(), expected.size());
    EXPECT_TRUE(decoded.pcm == expected) << "the samples differ";
    return;
  }
  const int bytes = decoded.bytesPerSample();
  const size_t frameBytes = size_t(bytes) * size_t(c.channels);
  ASSERT_LE(decoded.pcm.size(), expected.size());
  EXPECT_LT(expected.size() - decoded.pcm.size(), size_t(c.padding) * frameBytes);
  double worst = 0;
  for (size_t i = 0; i < decoded.pcm.size() / size_t(bytes); ++i)
    worst = std::max(worst, std::fabs(sampleAt(decoded.pcm, i, bytes) - sampleAt(expected, i, bytes)));
  EXPECT_LE(worst, c.maxDifference);
}

class SoundStreamTest : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundStreamTest, DeliversWhatFfmpegDecodes) {
  const SoundCase& c = GetParam();
  const std::string path = makeMovie(c);
  ASSERT_FALSE(path.empty());
  const DecodedSound decoded = decodeSound(path);
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.track.channels, c.channels);
  EXPECT_EQ(decoded.track.sampleRate, c.rate);
  EXPECT_EQ(decoded.track.bitsPerSample, c.bits);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  for (int32_t size : decoded.blockSizes) {
    EXPECT_GT(size, 0);
    EXPECT_LE(size, c.bits == 8 ? QTPLUGIN_SOUND_BLOCK_BYTES_8BIT : QTPLUGIN_SOUND_BLOCK_BYTES);
    EXPECT_EQ(size % (decoded.bytesPerSample() * c.channels), 0);
  }
  expectFfmpegsSamples(decoded, ffmpegPcm(path, c.pcm, c.decoder), c);
}

INSTANTIATE_TEST_SUITE_P(FfmpegMade, SoundStreamTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// The three packets of a laced 'glbl' (their count less one, the sizes of all
// but the last in runs of 255, then the packets).
std::vector<std::vector<uint8_t>> unlaced(const std::vector<uint8_t>& laced) {
  size_t at = 1;
  std::vector<size_t> sizes;
  for (int i = 0; i < laced.at(0); ++i) {
    size_t size = 0;
    while (laced.at(at) == 255) size += laced.at(at++);
    sizes.push_back(size + laced.at(at++));
  }
  std::vector<std::vector<uint8_t>> packets;
  for (const size_t size : sizes) {
    packets.emplace_back(laced.begin() + long(at), laced.begin() + long(at + size));
    at += size;
  }
  packets.emplace_back(laced.begin() + long(at), laced.end());
  return packets;
}

// Other writers keep Vorbis' header packets each in an atom of its own in the
// 'wave': ffmpeg's movie, its 'glbl' so rewritten (its 'moov' comes last, so no
// sample moves).
TEST(VorbisHeadersTest, EachInAnAtomOfItsOwnInsideTheWave) {
  const SoundCase c{"vorbis_wave", "-c:a libvorbis -ac 2 -ar 44100", "s16le", 2, 44100, 16, 1.0 / 16384, 2048};
  const std::string made = makeMovie(c);
  ASSERT_FALSE(made.empty());
  std::vector<uint8_t> bytes = testfiles::readAll(made);
  ASSERT_GT(testatoms::atomOffset(bytes, "moov"), testatoms::atomOffset(bytes, "mdat"));
  const size_t glbl = testatoms::atomOffset(bytes, "glbl");
  const uint32_t glblSize = testatoms::getU32(bytes, glbl);
  const std::vector<std::vector<uint8_t>> packets =
      unlaced(std::vector<uint8_t>(bytes.begin() + long(glbl) + 8, bytes.begin() + long(glbl + glblSize)));
  ASSERT_EQ(packets.size(), 3u);
  const std::vector<uint8_t> wave = testatoms::makeAtom(
      "wave", testatoms::concat({testatoms::makeAtom("frma", {'m', 's', 'V', 'o'}), testatoms::makeAtom("vCtH", packets[0]),
                                 testatoms::makeAtom("vCt#", packets[1]), testatoms::makeAtom("vCtC", packets[2])}));
  const uint32_t grown = uint32_t(wave.size()) - glblSize;
  for (const char* parent : {"moov", "trak", "mdia", "minf", "stbl", "stsd", "msVo"}) {
    const size_t at = testatoms::atomOffset(bytes, parent);
    testatoms::putU32(bytes, at, testatoms::getU32(bytes, at) + grown);
  }
  bytes.erase(bytes.begin() + long(glbl), bytes.begin() + long(glbl + glblSize));
  bytes.insert(bytes.begin() + long(glbl), wave.begin(), wave.end());
  const DecodedSound decoded = decodeSound(testfiles::writeScratchFile("vorbis_wave_atoms.mov", bytes));
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.endResult, 1);
  expectFfmpegsSamples(decoded, ffmpegPcm(made, c.pcm), c);
}

}  // namespace

namespace {

// GStreamer's qtmux writes rates of 65536 Hz and more into the 16.16 field of
// a version 1 description modulo 65536 (96000 as 30464), the real rate being
// the media's time scale.
struct WrappedRate {
  int rate;
  const char* format;  // GStreamer's sample format
  int channels;
  const char* pcm;     // what ffmpeg decodes it to for comparison
  int bits;
};

const WrappedRate kWrappedRates[] = {
    {88200, "S24BE", 2, "s24le", 24},
    {96000, "S24BE", 2, "s24le", 24},
    {96000, "S16BE", 1, "s16le", 16},
    {176400, "S24BE", 2, "s24le", 24},
    {192000, "S16BE", 2, "s16le", 16},
};

class WrappedRateTest : public testing::TestWithParam<WrappedRate> {};

TEST_P(WrappedRateTest, TheMediaTimeScaleIsTheRateAndEverySampleComes) {
  const WrappedRate& c = GetParam();
  const std::string path = testfiles::scratchDirectory() + "/wrapped_" + std::to_string(c.rate) + c.format + ".mov";
  const std::string caps = "audio/x-raw,rate=" + std::to_string(c.rate) + ",format=" + c.format +
                           ",channels=" + std::to_string(c.channels);
  ASSERT_EQ(probe::run("timeout -k 5 60 gst-launch-1.0 -q audiotestsrc num-buffers=4 samplesperbuffer=1000 ! " +
                       caps + " ! qtmux ! filesink location='" + path + "' && echo made"),
            "made\n");
  const DecodedSound decoded = decodeSound(path);
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.track.sampleRate, c.rate);
  EXPECT_EQ(decoded.track.channels, c.channels);
  EXPECT_EQ(decoded.track.bitsPerSample, c.bits);
  EXPECT_EQ(decoded.endResult, 1);
  EXPECT_EQ(decoded.frames(), 4000u);
  // ffmpeg reads the wrapped rate (30464 Hz) but every sample.
  const std::vector<uint8_t> expected = ffmpegPcm(path, c.pcm);
  EXPECT_EQ(decoded.pcm.size(), expected.size());
  EXPECT_TRUE(decoded.pcm == expected) << "the samples differ";
}

// A version 2 description of 'ima4' over a table of the classic layout (a
// sample of one byte for each frame), as this library wrote high rates
// before: ffmpeg's movie of one chunk, its tables rewritten in place.
TEST(WideRateTest, ImaInAClassicTableUnderAVersion2Description) {
  const std::string made = testfiles::scratchDirectory() + "/ima4_v2_packets.mov";
  ASSERT_EQ(probe::run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=0.2' -c:a adpcm_ima_qt "
                       "-ac 2 -ar 96000 '" + made + "' && echo made"),
            "made\n");
  std::vector<uint8_t> bytes = testfiles::readAll(made);
  const size_t stts = testatoms::atomOffset(bytes, "stts"), stsc = testatoms::atomOffset(bytes, "stsc"),
               stsz = testatoms::atomOffset(bytes, "stsz");
  // Each table's entry count follows its header, version and flags.
  ASSERT_EQ(testatoms::getU32(bytes, stts + 12), 1u);       // one entry of packets
  ASSERT_EQ(testatoms::getU32(bytes, stts + 20), 64u);      // of 64 frames each
  const uint32_t packets = testatoms::getU32(bytes, stts + 16);
  ASSERT_EQ(testatoms::getU32(bytes, stsc + 12), 1u);       // one chunk holds them all
  ASSERT_EQ(testatoms::getU32(bytes, stsz + 12), 68u);      // of 68 bytes each
  testatoms::putU32(bytes, stts + 16, packets * 64);        // frames, one unit each
  testatoms::putU32(bytes, stts + 20, 1);
  testatoms::putU32(bytes, stsc + 20, packets * 64);
  testatoms::putU32(bytes, stsz + 12, 1);                   // one byte each
  testatoms::putU32(bytes, stsz + 16, packets * 64);
  const std::string path = testfiles::writeScratchFile("ima4_v2_classic.mov", bytes);
  const DecodedSound decoded = decodeSound(path);
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.track.sampleRate, 96000);
  EXPECT_EQ(decoded.endResult, 1);
  const std::vector<uint8_t> expected = ffmpegPcm(made, "s16le");
  EXPECT_EQ(decoded.frames(), size_t(packets) * 64);
  EXPECT_TRUE(decoded.pcm == expected) << "the samples differ";
}

INSTANTIATE_TEST_SUITE_P(Qtmux, WrappedRateTest, testing::ValuesIn(kWrappedRates),
                         [](const testing::TestParamInfo<WrappedRate>& info) {
                           return std::to_string(info.param.rate) + info.param.format;
                         });

}  // namespace

namespace {

struct CorpusSound {
  const char* file;
  int channels;
  int rate;
  bool exact;  // lossless: the same samples as ffmpeg's
  // The raw format whose demuxer gives one codec frame a packet, where the
  // samples hold several: FFmpeg 5.1's decoder decodes the first of each
  // packet that its mov demuxer gives, so ffmpeg decodes the track copied out.
  const char* framewise = nullptr;
};

// Every corpus sound track that FFmpeg decodes, with what FFmpeg reports of it.
const CorpusSound kCorpus[] = {
    {"noftyp_mdat_first_jpeg_raw8.mov", 1, 8000, true},
    {"itunes_alac_sound_only.m4a", 2, 44100, true},
    // Its description says 2 channels; five AMR frames in each sample.
    {"coremedia_h263_amr.3gp", 1, 8000, false, "amr"},
    {"iphone_sideways_avc_aac_rot90.mov", 1, 44100, false},
    {"qt_mp4v_190x240_aac.mp4", 2, 32000, false},
};

// ffmpeg's decode of the first sound stream copied out in the raw format,
// from the track's edit on (which shows as the first packet's time before
// 0) for as long as the stream lasts, both in samples of its rate.
std::vector<uint8_t> ffmpegFramewiseSound(const std::string& path, const char* format) {
  const nlohmann::json stream = probe::firstStream(probe::streams(path), "audio");
  const std::string firstTime = probe::run("ffprobe -v error -select_streams a:0 -show_entries packet=pts "
                                           "-read_intervals %+#1 -of csv=p=0 '" + path + "' 2>/dev/null");
  if (stream.is_null() || firstTime.empty()) return {};
  const auto start = std::max(-std::stol(firstTime), 0L);
  const auto end = start + long(probe::number(stream["duration_ts"]));
  const std::string text = probe::run(
      "ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -c copy -f " + format + " - 2>/dev/null | "
      "ffmpeg -nostdin -v error -f " + format + " -i - -af atrim=start_sample=" + std::to_string(start) +
      ":end_sample=" + std::to_string(end) + " -f s16le - 2>/dev/null");
  return {text.begin(), text.end()};
}

class CorpusSoundTest : public testing::TestWithParam<CorpusSound> {};

TEST_P(CorpusSoundTest, DecodesToFfmpegsLengthWithinOneBlock) {
  const CorpusSound& c = GetParam();
  const std::string path = testfiles::corpus(c.file);
  if (path.empty()) GTEST_SKIP() << "no corpus";
  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  EXPECT_EQ(decoded.track.channels, c.channels);
  EXPECT_EQ(decoded.track.sampleRate, c.rate);
  const std::vector<uint8_t> expected =
      c.framewise ? ffmpegFramewiseSound(path, c.framewise) : ffmpegPresentedSound(path);
  ASSERT_FALSE(expected.empty());
  const size_t frameBytes = 2 * size_t(c.channels);
  const size_t blockFrames = QTPLUGIN_SOUND_BLOCK_BYTES / frameBytes;
  const size_t frames = decoded.pcm.size() / frameBytes, expectedFrames = expected.size() / frameBytes;
  if (c.framewise) {
    EXPECT_EQ(frames, expectedFrames);
  }
  EXPECT_LE(std::max(frames, expectedFrames) - std::min(frames, expectedFrames), blockFrames)
      << frames << " frames, ffmpeg " << expectedFrames;
  const size_t common = std::min(decoded.pcm.size(), expected.size());
  if (c.exact) {
    EXPECT_TRUE(std::equal(decoded.pcm.begin(), decoded.pcm.begin() + long(common), expected.begin()));
    return;
  }
  double worst = 0;
  for (size_t i = 0; i < common / 2; ++i)
    worst = std::max(worst, std::fabs(sampleAt(decoded.pcm, i, 2) - sampleAt(expected, i, 2)));
  EXPECT_LE(worst, 1.0 / 16384);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusSoundTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusSound>& info) { return probe::testName(info.param.file); });

}  // namespace

namespace {

// A sound track that an empty edit delays: silence first, then the media,
// each block placed on the movie's timeline where it plays.
TEST(SoundEditsTest, AnEmptyEditDelaysTheSound) {
  const std::string path = testfiles::scratchDirectory() + "/delayed.mov";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.6 "
                         "-itsoffset 0.25 -f lavfi -i sine=sample_rate=8000:duration=0.3 -c:v mjpeg "
                         "-c:a pcm_s16le '" + path + "'").c_str()),
            0);
  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  std::vector<uint8_t> expected(2000 * 2, 0);  // 0.25 s at 8000 Hz
  const std::vector<uint8_t> media = ffmpegPcm(path, "s16le");
  ASSERT_EQ(media.size(), 2400u * 2);
  expected.insert(expected.end(), media.begin(), media.end());
  EXPECT_TRUE(decoded.pcm == expected);
  uint64_t frame = 0;
  for (size_t i = 0; i < decoded.blockSizes.size(); ++i) {
    EXPECT_EQ(decoded.blockFirstFrames[i], frame);
    frame += uint64_t(decoded.blockSizes[i]) / 2;
  }
}

}  // namespace

namespace {

// The packets that ffmpeg's encoder makes of `frames` frames of a tone, one
// after the other.
std::vector<uint8_t> ffmpegPackets(const char* encoder, int channels, uint32_t frames) {
  const std::string text = probe::run("ffmpeg -nostdin -v error -f lavfi -i 'sine=frequency=440:sample_rate=22254' "
                                      "-map 0:a -ac " + std::to_string(channels) + " -af atrim=end_sample=" +
                                      std::to_string(frames) + " -c:a " + encoder + " -f data - 2>/dev/null");
  return {text.begin(), text.end()};
}

// A fixed pseudo-random fill.
std::vector<uint8_t> arbitraryBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = 12345;
  for (uint8_t& byte : bytes) byte = uint8_t((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

// Compressed sound in the sample tables of the classic layout, as QuickTime
// wrote it: one sample of one byte per sound frame, the packets' bytes told by
// the description (fixed compression in version 0, its packet fields in
// version 1). MACE, which ffmpeg decodes but cannot encode, over arbitrary
// bytes (any MACE packet decodes), and IMA 4:1 over ffmpeg's packets, against
// ffmpeg's decoding of the same file. A description of 8-bit sound delivers 8
// bits, ffmpeg's samples cut to them.
TEST(SoundStreamTest, ClassicTablesOfCompressedSoundDecodeAsFfmpegDecodesThem) {
  struct Classic {
    const char* name;
    FourCharCode format;
    uint16_t channels;
    uint32_t framesPerPacket;
    uint32_t bytesPerPacket;  // of one channel
    uint16_t version;
    uint16_t bits;
  };
  const Classic cases[] = {
      {"MAC3_mono_v0", fourcc("MAC3"), 1, 6, 2, 0, 8},
      {"MAC3_stereo_v1", fourcc("MAC3"), 2, 6, 2, 1, 16},
      {"MAC6_mono_v1", fourcc("MAC6"), 1, 6, 1, 1, 8},
      {"MAC6_stereo_v0", fourcc("MAC6"), 2, 6, 1, 0, 16},
      {"ima4_stereo_v1", fourcc("ima4"), 2, 64, 34, 1, 16},
      {"ima4_mono_v0", fourcc("ima4"), 1, 64, 34, 0, 16},
  };
  for (const Classic& c : cases) {
    const uint32_t frames = c.framesPerPacket * 400;
    SCOPED_TRACE(c.name);
    SoundSampleEntry fields;
    fields.version = c.version;
    fields.channels = c.channels;
    fields.sampleSize = c.bits;
    fields.compressionId = -1;
    fields.sampleRate = 22254u << 16;
    if (c.version == 1) {
      fields.samplesPerPacket = c.framesPerPacket;
      fields.bytesPerPacket = c.bytesPerPacket;
      fields.bytesPerFrame = c.bytesPerPacket * c.channels;
      fields.bytesPerSample = 2;
    }
    testmovie::Movie layout;
    layout.tracks = {testmovie::sound(22254, frames, testmovie::soundDescription(c.format, fields))};
    const std::vector<uint8_t> table = testmovie::bytes(layout);
    // The 'mdat' comes first, and its one chunk starts its payload: the
    // payload becomes the packets.
    const std::vector<uint8_t> packets =
        c.format == fourcc("ima4") ? ffmpegPackets("adpcm_ima_qt", c.channels, frames)
                                   : arbitraryBytes(frames / c.framesPerPacket * c.bytesPerPacket * c.channels);
    const std::vector<uint8_t> bytes = testatoms::concat(
        {testatoms::makeAtom("mdat", packets), {table.begin() + testatoms::getU32(table, 0), table.end()}});
    const std::string path = testfiles::writeScratchFile(std::string(c.name) + ".mov", bytes);

    const DecodedSound decoded = decodeSound(path);
    ASSERT_EQ(decoded.startResult, 0);
    EXPECT_EQ(decoded.endResult, 1);
    EXPECT_EQ(decoded.track.channels, c.channels);
    EXPECT_EQ(decoded.track.bitsPerSample, c.bits);
    std::vector<uint8_t> expected = ffmpegPcm(path, c.bits == 8 ? "u8" : "s16le");
    if (c.bits == 8) expected = widenedFrom8Bits(expected);
    EXPECT_EQ(decoded.frames(), frames);
    EXPECT_TRUE(decoded.pcm == expected);
  }
}

// Uncompressed sound ('NONE') is offset binary at 8 bits, as 'raw ' is, and
// big-endian two's complement at 16, as 'twos' is: as ffmpeg reads it (and as
// the encoder writes it).
TEST(SoundStreamTest, UncompressedSoundIsOffsetBinaryAt8BitsAndBigEndianAt16) {
  constexpr uint32_t kFrames = 4000;
  for (const uint16_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    TrackLayout track = testmovie::sound(8000, kFrames, testmovie::soundDescription(fourcc("NONE"), 1, bits, 8000));
    track.sampleSize = bits / 8;
    testmovie::Movie layout;
    layout.tracks = {track};
    std::vector<uint8_t> bytes = testmovie::bytes(layout);
    for (size_t i = 0; i < size_t(kFrames) * track.sampleSize; ++i) bytes.at(8 + i) = uint8_t(i * 37);
    const std::string path = testfiles::writeScratchFile("none" + std::to_string(bits) + ".mov", bytes);

    const DecodedSound decoded = decodeSound(path);
    ASSERT_EQ(decoded.startResult, 0);
    std::vector<uint8_t> expected = ffmpegPcm(path, bits == 8 ? "u8" : "s16le");
    if (bits == 8) expected = widenedFrom8Bits(expected);
    ASSERT_EQ(decoded.frames(), kFrames);
    EXPECT_TRUE(decoded.pcm == expected) << "the samples differ";
  }
}

// Speech codecs that ffmpeg cannot encode, on tracks of arbitrary frames
// after a header byte that names one fixed frame size (any bits after it
// decode): AMR narrow-band (3GP's 'samr', mode 7 of 32 bytes, 20 ms) and
// wide-band ('sawb', mode 8 of 61 bytes), and QCELP ('Qclp', full rate of 35
// bytes), each sample one frame or several as phones write them, against
// ffmpeg's decoding of the same frames in a movie of one frame a sample
// (FFmpeg 5.1's decoders decode the first frame of a packet). All are mono
// at a fixed rate, whatever the description says.
TEST(SoundStreamTest, SpeechCodecTracksDecodeAsFfmpegDecodesTheirFrames) {
  struct Speech {
    const char* name;
    FourCharCode format;
    uint32_t rate;
    uint32_t framesPerFrame;  // sound frames a codec frame lasts
    uint32_t bytesPerFrame;
    uint8_t header;
    uint32_t framesPerSample;  // 0: the classic tables, a sample of one byte a sound frame
  };
  const Speech cases[] = {
      {"samr_mode7", fourcc("samr"), 8000, 160, 32, 0x3C, 1},
      {"samr_mode7_5_a_sample", fourcc("samr"), 8000, 160, 32, 0x3C, 5},
      {"sawb_mode8", fourcc("sawb"), 16000, 320, 61, 0x44, 1},
      {"sawb_mode8_3_a_sample", fourcc("sawb"), 16000, 320, 61, 0x44, 3},
      {"Qclp_full_rate", fourcc("Qclp"), 8000, 160, 35, 0x04, 1},
      {"Qclp_full_rate_4_a_sample", fourcc("Qclp"), 8000, 160, 35, 0x04, 4},
      {"Qclp_full_rate_classic", fourcc("Qclp"), 8000, 160, 35, 0x04, 0},
  };
  constexpr uint32_t kFrames = 60;  // a whole number of samples for each case
  // A movie of the frames, `perSample` in each sample (0: in the classic
  // tables, their size in the description's packet fields).
  const auto movie = [](const Speech& c, const std::vector<uint8_t>& frames, uint32_t perSample) {
    testmovie::Movie layout;
    std::vector<uint8_t> bytes;
    if (perSample == 0) {
      SoundSampleEntry fields;
      fields.version = 1;
      fields.channels = 1;
      fields.sampleSize = 16;
      fields.compressionId = -1;
      fields.sampleRate = c.rate << 16;
      fields.samplesPerPacket = c.framesPerFrame;
      fields.bytesPerPacket = fields.bytesPerFrame = c.bytesPerFrame;
      fields.bytesPerSample = 2;
      layout.tracks = {
          testmovie::sound(c.rate, kFrames * c.framesPerFrame, testmovie::soundDescription(c.format, fields))};
      // Its one chunk starts the 'mdat' that comes first.
      const std::vector<uint8_t> table = testmovie::bytes(layout);
      bytes = testatoms::concat(
          {testatoms::makeAtom("mdat", frames), {table.begin() + testatoms::getU32(table, 0), table.end()}});
    } else {
      TrackLayout track = testmovie::sound(c.rate, 0, testmovie::soundDescription(c.format, 2, 16, c.rate));
      track.durations = {{kFrames / perSample, c.framesPerFrame * perSample}};
      track.sampleSize = c.bytesPerFrame * perSample;
      layout.tracks = {track};
      bytes = testmovie::bytes(layout);
      std::copy(frames.begin(), frames.end(), bytes.begin() + 8);
    }
    return testfiles::writeScratchFile(std::string(c.name) + "_" + std::to_string(perSample) + ".mov", bytes);
  };
  for (const Speech& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frames = arbitraryBytes(size_t(kFrames) * c.bytesPerFrame);
    for (size_t i = 0; i < frames.size(); i += c.bytesPerFrame) frames[i] = c.header;
    const std::string path = movie(c, frames, c.framesPerSample);

    const DecodedSound decoded = decodeSound(path);
    ASSERT_EQ(decoded.startResult, 0);
    EXPECT_EQ(decoded.endResult, 1);
    EXPECT_EQ(decoded.track.channels, 1);
    EXPECT_EQ(decoded.track.sampleRate, int(c.rate));
    EXPECT_EQ(decoded.frames(), uint64_t(kFrames) * c.framesPerFrame);
    EXPECT_TRUE(std::any_of(decoded.pcm.begin(), decoded.pcm.end(), [](uint8_t byte) { return byte != 0; }));
    EXPECT_TRUE(decoded.pcm == ffmpegPcm(movie(c, frames, 1), "s16le")) << "the samples differ";
  }
}

// Other codecs than AAC carried as 'mp4a', which the object type of its
// 'esds' names: ffmpeg's packets of constant size (48 kHz, 192 kbit/s) in a
// hand-built track, each sample one packet, against ffmpeg's decoding of the
// same movie with the decoder the stream takes.
TEST(SoundStreamTest, MpegFourObjectTypesNameTheirCodecs) {
  struct Carried {
    const char* name;
    uint8_t objectType;
    const char* encoder;  // and raw format
    const char* decoder;
    uint32_t framesPerPacket;
    uint32_t bytesPerPacket;
  };
  const Carried cases[] = {
      {"mp4a_ac3", 0xA5, "ac3 -f ac3", "ac3_fixed", 1536, 768},
      {"mp4a_eac3", 0xA6, "eac3 -f eac3", "eac3", 1536, 768},
      {"mp4a_mp2", 0x6B, "mp2 -f mp2", "mp3", 1152, 576},
  };
  for (const Carried& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = probe::run(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:"
                                                   "duration=0.3 -ac 2 -b:a 192k -c:a ") + c.encoder + " - 2>/dev/null");
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(raw.size() % c.bytesPerPacket, 0u);
    const auto packets = uint32_t(raw.size() / c.bytesPerPacket);
    // ES_Descriptor > DecoderConfigDescriptor: the object type, an audio stream, no configuration.
    std::vector<uint8_t> esds = {0, 0, 0, 0, 0x03, 18, 0, 1, 0, 0x04, 13, c.objectType, 0x15};
    esds.resize(esds.size() + 11, 0);
    SoundSampleEntry fields;
    fields.channels = 2;
    fields.sampleSize = 16;
    fields.sampleRate = 48000u << 16;
    fields.extensions = testatoms::makeAtom("esds", esds);
    TrackLayout track = testmovie::sound(48000, 0, testmovie::soundDescription(fourcc("mp4a"), fields));
    track.durations = {{packets, c.framesPerPacket}};
    track.sampleSize = c.bytesPerPacket;
    testmovie::Movie layout;
    layout.tracks = {track};
    std::vector<uint8_t> bytes = testmovie::bytes(layout);
    std::copy(raw.begin(), raw.end(), bytes.begin() + 8);
    const std::string path = testfiles::writeScratchFile(std::string(c.name) + ".mov", bytes);

    const DecodedSound decoded = decodeSound(path);
    ASSERT_EQ(decoded.startResult, 0);
    EXPECT_EQ(decoded.endResult, 1);
    EXPECT_EQ(decoded.track.channels, 2);
    EXPECT_EQ(decoded.track.sampleRate, 48000);
    EXPECT_EQ(decoded.frames(), uint64_t(packets) * c.framesPerPacket);
    EXPECT_TRUE(decoded.pcm == ffmpegPcm(path, "s16le", c.decoder)) << "the samples differ";
  }
}

// A sound media whose time runs past 2^32 units: 4096 frames of 8 bits in
// each sample, chunks that all hold the same bytes. Its time scale (192 kHz)
// is far finer than its rate (1 kHz), so that the whole pass takes few frames.
TEST(LongSoundTest, TheFetchGoesOnPast32BitsOfMediaTime) {
  constexpr uint32_t kSampleFrames = 4096, kSamples = 6000, kPerChunk = 16;
  TrackLayout track = testmovie::sound(192000, 0, testmovie::soundDescription(fourcc("raw "), 1, 8, 1000));
  track.durations = {{kSamples, kSampleFrames * 192}};
  ASSERT_GT(uint64_t(kSamples) * kSampleFrames * 192, uint64_t(1) << 32);
  track.sampleSize = kSampleFrames;
  track.samplesPerSharedChunk = kPerChunk;
  testmovie::Movie layout;
  layout.tracks = {track};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  for (size_t i = 0; i < size_t(kSampleFrames) * kPerChunk; ++i) bytes.at(8 + i) = uint8_t(i + i / 256);
  const std::string path = testfiles::writeScratchFile("long_sound.mov", bytes);

  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  ASSERT_EQ(decoded.frames(), uint64_t(kSamples) * kSampleFrames);
  EXPECT_EQ(decoded.blockFirstFrames.back() + uint64_t(decoded.blockSizes.back()) / 2, decoded.frames());
  EXPECT_TRUE(decoded.pcm == ffmpegPcm(path, "s16le")) << "the samples differ";
}

}  // namespace

namespace {

// A stretch of media frames that an edit shows, from `movieFrame` on the movie's timeline.
struct ShownStretch {
  uint64_t movieFrame;
  uint64_t mediaFrame;
  uint64_t frames;
};

// Whether every block inside a stretch ends where a conversion from the
// media's start ends one (a multiple of `blockFrames` media frames), or where
// the stretch ends: what a stream that seeks must deliver to be the same as
// one that decodes the whole media.
void expectBlocksOnTheConversionGrid(const DecodedSound& decoded, const std::vector<ShownStretch>& stretches,
                                     uint64_t blockFrames) {
  const size_t frameBytes = size_t(decoded.bytesPerSample()) * size_t(decoded.track.channels);
  for (size_t i = 0; i < decoded.blockSizes.size(); ++i) {
    const uint64_t first = decoded.blockFirstFrames[i], end = first + uint64_t(decoded.blockSizes[i]) / frameBytes;
    for (const ShownStretch& s : stretches) {
      if (first < s.movieFrame || first >= s.movieFrame + s.frames) continue;
      const uint64_t mediaEnd = s.mediaFrame + (end - s.movieFrame);
      EXPECT_TRUE(end == s.movieFrame + s.frames || mediaEnd % blockFrames == 0)
          << "block " << i << " ends at media frame " << mediaEnd;
    }
  }
}

struct LateEditCase {
  const char* name;
  const char* encode;
  const char* pcm;  // the raw format ffmpeg decodes to for comparison; empty: none
  uint64_t converterFrameBytes;  // of the converter's output
};

// Formats whose packets decode alone start at the edit; the rest decode up to it.
const LateEditCase kLateEdits[] = {
    {"twos_stereo", "-ac 2 -c:a pcm_s16be", "s16le", 4}, {"raw8_mono", "-ac 1 -c:a pcm_u8", "s16le", 1},
    {"in24_stereo", "-ac 2 -c:a pcm_s24be", "s24le", 6}, {"ulaw_mono", "-ac 1 -c:a pcm_mulaw", "s16le", 2},
    {"alac_stereo", "-ac 2 -c:a alac", "s16le", 4},      {"mp4a_stereo", "-ac 2 -c:a aac", "", 4},
    {"ima4_stereo", "-ac 2 -c:a adpcm_ima_qt", "", 4},
};

class LateEditTest : public testing::TestWithParam<LateEditCase> {};

// ffmpeg writes a start before 0 as an edit that shows the media from there:
// here the last 1.7 s of 12.
TEST_P(LateEditTest, TheStreamStartsAtTheEditsMediaTime) {
  const LateEditCase& c = GetParam();
  const std::string path = testfiles::scratchDirectory() + "/late_" + c.name + ".mov";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -itsoffset -10.3 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=12 " +
                         std::string(c.encode) + " '" + path + "'")
                            .c_str()),
            0);
  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  EXPECT_NEAR(double(decoded.frames()), 1.7 * 44100, 1024);
  // 10.3 s, and AAC's priming: media times count decoded frames.
  const OpenMovie movie(path);
  const TimeValue64 mediaStart = TrackTimeToMediaDisplayTime(0, movie.track(1));
  EXPECT_NEAR(double(mediaStart), 10.3 * 44100, 1024);
  expectBlocksOnTheConversionGrid(decoded, {{0, uint64_t(mediaStart), decoded.frames()}},
                                  QTPLUGIN_SOUND_BLOCK_BYTES / c.converterFrameBytes);
  // ffmpeg starts the formats whose decoders carry state a second before the
  // edit, which gives other samples; the others are exact.
  if (*c.pcm) {
    EXPECT_TRUE(decoded.pcm == ffmpegPcm(path, c.pcm)) << "the samples differ";
  }
}

INSTANTIATE_TEST_SUITE_P(FfmpegMade, LateEditTest, testing::ValuesIn(kLateEdits),
                         [](const testing::TestParamInfo<LateEditCase>& info) { return std::string(info.param.name); });

// Eight hours of 96 kHz stereo 24-bit 'sowt' in a small file: packets of
// 1024 frames (blocks hold 2730), chunks that all hold the same 102400
// frames. Silence, 2 s across 2^31 units, 1 s an hour later, then an edit
// past the media's end: the stream seeks to each edit (a pass over the hours
// before them would take minutes), gives the frames the chunk holds there,
// and ends at the last.
TEST(LateEditTest, EditsAcross32BitsOfMediaTimeSeekThere) {
  constexpr uint32_t kRate = 96000, kPacket = 1024, kPerChunk = 100, kFrameBytes = 6;
  constexpr uint64_t kChunkFrames = uint64_t(kPacket) * kPerChunk;
  constexpr uint32_t kPackets = 8 * 3600 * kRate / kPacket;
  // Version 2: the rate does not fit the 16.16 field.
  TrackLayout track =
      testmovie::sound(kRate, 0, testmovie::soundDescription(fourcc("sowt"), testmovie::version2Fields(kRate, 2, 24)));
  track.durations = {{kPackets, kPacket}};
  track.sampleSize = kPacket * kFrameBytes;
  track.samplesPerSharedChunk = kPerChunk;
  const int64_t first = (int64_t(1) << 31) - kRate, second = first + 3600 * int64_t(kRate);
  const int64_t pastTheEnd = 9 * 3600 * int64_t(kRate);
  track.edits = std::vector<EditListEntry>{
      {150, -1, kFixedOne}, {1200, first, kFixedOne}, {600, second, kFixedOne}, {600, pastTheEnd, kFixedOne}};
  testmovie::Movie layout;
  layout.tracks = {track};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  const auto chunkByte = [](uint64_t i) { return uint8_t(i + i / 256 + i / 65536); };
  for (size_t i = 0; i < kChunkFrames * kFrameBytes; ++i) bytes.at(8 + i) = chunkByte(i);
  const std::string path = testfiles::writeScratchFile("edits_past_2_31.mov", bytes);

  const DecodedSound decoded = decodeSound(path);
  ASSERT_EQ(decoded.startResult, 0);
  EXPECT_EQ(decoded.endResult, 1);
  const std::vector<ShownStretch> shown = {{24000, uint64_t(first), 2 * kRate}, {216000, uint64_t(second), kRate}};
  std::vector<uint8_t> expected(24000 * kFrameBytes, 0);
  for (const ShownStretch& s : shown)
    for (uint64_t f = s.mediaFrame; f < s.mediaFrame + s.frames; ++f)
      for (uint64_t b = 0; b < kFrameBytes; ++b) expected.push_back(chunkByte(f % kChunkFrames * kFrameBytes + b));
  ASSERT_EQ(decoded.pcm.size(), expected.size());
  EXPECT_TRUE(decoded.pcm == expected) << "the samples differ";
  expectBlocksOnTheConversionGrid(decoded, shown, QTPLUGIN_SOUND_BLOCK_BYTES / kFrameBytes);
}

}  // namespace
