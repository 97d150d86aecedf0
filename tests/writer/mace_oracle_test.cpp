// SPDX-License-Identifier: LGPL-2.1-or-later
// Our own sound encoders, MACE 3:1 and 6:1 and QDesign Music 2, written
// through the exports beside IMA 4:1 at the same rate: FFmpeg's decoders and
// our reader must play the same samples, and the sound must stay as close to
// the source as each format can, per kind of signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/pcm.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

constexpr double kPi = 3.14159265358979323846;

enum class Signal { speech, sweep, noise, silence };

const char* nameOf(Signal s) {
  switch (s) {
    case Signal::speech: return "speech";
    case Signal::sweep: return "sweep";
    case Signal::noise: return "noise";
    default: return "silence";
  }
}

// One sample in -1 to 1 of `signal` at frame `f` of a clip of `length` frames
// at `rate`, on channel `c`.
double sampleOf(Signal signal, size_t f, size_t length, int rate, int c) {
  const double t = double(f) / rate;
  switch (signal) {
    case Signal::speech: {
      // A voice: a gliding pitch whose harmonics pass three formants, in
      // syllables of a quarter second with a gap between them.
      const double pitch = 120 + 40 * std::sin(2 * kPi * 1.5 * t) + 15 * c;
      const double syllable = std::fmod(t, 0.25) / 0.25;
      const double envelope = syllable < 0.8 ? std::sin(kPi * syllable / 0.8) : 0;
      double v = 0;
      for (int h = 1; pitch * h < rate / 2.0 && h < 40; ++h) {
        const double f0 = pitch * h;
        const double gain = 1 / (1 + std::pow((f0 - 700) / 150, 2)) + 0.6 / (1 + std::pow((f0 - 1200) / 200, 2)) +
                            0.3 / (1 + std::pow((f0 - 2600) / 300, 2));
        v += gain * std::sin(2 * kPi * f0 * t + h);
      }
      return 0.2 * envelope * v;
    }
    case Signal::sweep: {
      // Logarithmic, from 50 Hz to 45 % of the rate.
      const double top = 0.45 * rate, seconds = double(length) / rate, k = std::log(top / 50) / seconds;
      return 0.5 * std::sin(2 * kPi * 50 * (std::exp(k * t) - 1) / k + c);
    }
    case Signal::noise: {
      uint32_t state = uint32_t(f * 2 + size_t(c)) * 2654435761u;
      state ^= state >> 15;
      state *= 2246822519u;
      state ^= state >> 13;
      return 0.25 * (double(state % 65536) / 32768 - 1);
    }
    default: return 0;
  }
}

// The host's PCM of `signal`, 8-bit unsigned or 16-bit signed little-endian.
std::vector<uint8_t> pcmOf(Signal signal, const writing::SoundMovie& m, size_t frames, size_t first, size_t length) {
  std::vector<uint8_t> out;
  for (size_t f = first; f < first + frames; ++f)
    for (int c = 0; c < m.sourceChannels; ++c) {
      const int v = int(std::lround(32767 * sampleOf(signal, f, length, m.sourceRate, c)));
      if (m.sourceBits == 8) {
        out.push_back(uint8_t((v >> 8) + 128));
      } else {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
      }
    }
  return out;
}

int16_t sampleAt(const std::vector<uint8_t>& pcm, size_t i) { return int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8); }

// Signal-to-noise ratio in dB, both 16-bit little-endian, over the shorter.
double snr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < std::min(original.size(), decoded.size()) / 2; ++i) {
    const double a = sampleAt(original, i), b = sampleAt(decoded, i);
    signal += a * a;
    noise += (a - b) * (a - b);
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The 16-bit samples of a WAV file as qtplug decode writes it: the bytes after
// its "data" chunk's header.
std::vector<uint8_t> wavSamples(const std::vector<uint8_t>& wav) {
  const std::string data = "data";
  const auto at = std::search(wav.begin(), wav.end(), data.begin(), data.end());
  return at + 8 <= wav.end() ? std::vector<uint8_t>(at + 8, wav.end()) : std::vector<uint8_t>();
}

// Whether two decodings play the same: every sample, or at 8 bits its high byte.
bool samePlayed(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ffmpeg, int bits) {
  if (ours.size() != ffmpeg.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if (ours[i] != ffmpeg[i] && (bits == 16 || i % 2 == 1)) return false;
  return true;
}

struct Layout {
  const char* name;
  writing::SoundMovie movie;  // its format is the case's
};

const Layout kLayouts[] = {
    {"stereo16", {0, 2, 22050, 16, 2, 22050, 16, 16384, 3}},
    {"mono8", {0, 1, 11025, 8, 1, 11025, 8, 2048, 3}},
};

struct Format {
  uint32_t code;
  const char* ffmpegCodec;
  uint32_t framesPerPacket;
  // The least SNR each signal keeps, about 2 dB under what the encoders give
  // on either layout. MACE plays 8 bits and 6:1 codes half-rate samples: a
  // sweep past a quarter of the rate, or white noise, is mostly lost.
  double speech, sweep, noise;
};

const Format kFormats[] = {
    {fourcc("MAC3"), "mace3", 6, 10, 15, 9},
    {fourcc("MAC6"), "mace6", 6, 5, 4.5, 1},
    {fourcc("ima4"), "adpcm_ima_qt", 64, 8, 20, 13},
    {fourcc("QDM2"), "qdm2", 1024, 12, 12.5, 10.5},
};

std::string tag(uint32_t code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

TEST(MaceWriting, PlaysAsFfmpegDecodesItAndKeepsCloseToTheSource) {
  const std::string folder = testfiles::scratchDirectory();
  for (const Layout& layout : kLayouts)
    for (const Format& format : kFormats)
      for (const Signal signal : {Signal::speech, Signal::sweep, Signal::noise, Signal::silence}) {
        writing::SoundMovie m = layout.movie;
        m.format = format.code;
        if (format.code == fourcc("ima4") || format.code == fourcc("QDM2")) m.bits = 16;  // they play 16 bits
        // A block holds at least one packet (the writer would take a longer one).
        m.blockBytes = std::max(m.blockBytes, int(format.framesPerPacket) * m.sourceChannels * m.sourceBits / 8);
        const std::string name = tag(format.code) + "_" + layout.name + "_" + nameOf(signal);
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name + ".mov";
        const size_t length = size_t(m.blockBytes / (m.sourceChannels * m.sourceBits / 8)) * size_t(m.blocks);
        const writing::WrittenSound written = writing::writeSoundMovie(
            path, m, [&](size_t frames, size_t first) { return pcmOf(signal, m, frames, first, length); });
        ASSERT_EQ(written.output, "");
        ASSERT_EQ(written.start, 0);
        ASSERT_EQ(written.stop, 0);
        ASSERT_EQ(written.release, 0);

        const nlohmann::json audio = probe::firstStream(probe::streams(path), "audio");
        ASSERT_FALSE(audio.is_null());
        EXPECT_EQ(audio["codec_name"], format.ffmpegCodec);
        EXPECT_EQ(audio["channels"], m.channels);
        EXPECT_EQ(probe::number(audio["sample_rate"]), m.rate);
        const double packets = std::ceil(double(length) / format.framesPerPacket);
        EXPECT_EQ(probe::number(audio["duration_ts"]), packets * format.framesPerPacket);

        const std::string raw = folder + "/" + name + ".raw";
        probe::run("ffmpeg -v error -y -i '" + path + "' -f s16le '" + raw + "'");
        const std::vector<uint8_t> decoded = testfiles::readAll(raw);
        const std::vector<uint8_t> source = m.sourceBits == 8 ? widenedFrom8Bits(written.source) : written.source;
        ASSERT_GE(decoded.size(), source.size());

        // Our reader plays what FFmpeg's decoder plays, sample for sample (at
        // 8 bits, FFmpeg's 16-bit samples cut to them).
        const std::string ours = folder + "/" + name + ".wav";
        probe::run(std::string(QTPLUG_PATH) + " decode '" + path + "' --audio '" + ours + "'");
        EXPECT_TRUE(samePlayed(wavSamples(testfiles::readAll(ours)), decoded, m.bits));

        if (signal == Signal::silence) {
          // Silence stays silent.
          int peak = 0;
          for (size_t i = 0; i < decoded.size() / 2; ++i) peak = std::max(peak, std::abs(int(sampleAt(decoded, i))));
          RecordProperty(name + "_peak", peak);
          EXPECT_EQ(peak, 0);
          continue;
        }
        const double ratio = snr(source, decoded);
        RecordProperty(name + "_snr_db", std::to_string(ratio));
        std::printf("%s: SNR %.1f dB\n", name.c_str(), ratio);
        const double floor = signal == Signal::speech ? format.speech
                             : signal == Signal::sweep ? format.sweep
                                                       : format.noise;
        EXPECT_GE(ratio, floor);
      }
}

}  // namespace
