// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug transcode: a movie read through the decoder family's exports and
// written through the encoder family's, as a host that converts movies does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/qtplug/attributes.h"
#include "tools/qtplug/commands.h"
#include "tools/qtplug/decode_pass.h"
#include "tools/qtplug/encoder_choices.h"
#include "tools/qtplug/open_failure.h"
#include "tools/qtplug/progress_bar.h"

namespace {

struct TranscodeOptions {
  std::string input;
  std::string output;
  std::string codec = "jpeg";       // as for encode
  std::string path = "direct";      // as for encode
  std::string audioCodec = "twos";  // as for encode
};

void addArguments(CLI::App& command, TranscodeOptions& options) {
  command.add_option("input", options.input, "the movie to read")->required();
  command.add_option("output", options.output, "the movie to write")->required();
  command.add_option("--codec", options.codec, "the compressor: its code or the host's number")
      ->capture_default_str();
  command.add_option("--path", options.path, "direct or sequence, as for encode")
      ->check(CLI::IsMember({"direct", "sequence"}))
      ->capture_default_str();
  command.add_option("--audio-codec", options.audioCodec, "the sound format: its code or the host's number")
      ->capture_default_str();
}

// The frame rate as a ratio of whole numbers: the common film and television
// rates exactly, any other to a thousandth of a frame.
void rateAsRatio(double rate, int32_t& timeScale, int32_t& frameDuration) {
  for (const int32_t denominator : {1, 1001, 100}) {
    const double numerator = std::round(rate * denominator);
    if (numerator > 0 && numerator < INT32_MAX && std::fabs(numerator / denominator - rate) < 1e-6) {
      timingFor(int64_t(numerator), denominator, timeScale, frameDuration);
      return;
    }
  }
  timingFor(std::llround(rate * 1000), 1000, timeScale, frameDuration);
}

// Sound as the reader delivers it (16, 24 or 32-bit little-endian; 8-bit
// arrives widened to 16), gathered into the encoder's blocks of 16 bits.
class SoundBlocks {
 public:
  SoundBlocks(int32_t bits, int32_t blockBytes) : sampleBytes_(bits > 16 ? bits / 8 : 2), block_(size_t(blockBytes)) {}

  // Adds `size` delivered bytes; false when the encoder refused a block.
  bool add(const PluginExports& plugin, const uint8_t* pcm, int32_t size) {
    for (int32_t i = 0; i + sampleBytes_ <= size; i += sampleBytes_) {
      // The two most significant bytes of each sample.
      block_[filled_++] = pcm[i + sampleBytes_ - 2];
      block_[filled_++] = pcm[i + sampleBytes_ - 1];
      if (filled_ == block_.size() && !flush(plugin)) return false;
    }
    return true;
  }

  // Hands over what is left, filled with silence to a whole block.
  bool finish(const PluginExports& plugin) {
    if (filled_ == 0) return true;
    std::memset(block_.data() + filled_, 0, block_.size() - filled_);
    return flush(plugin);
  }

 private:
  bool flush(const PluginExports& plugin) {
    int32_t bytes = 0;
    filled_ = 0;
    return plugin.encoderAudio(block_.data(), 0, &bytes) == 0;
  }

  int32_t sampleBytes_;
  std::vector<uint8_t> block_;
  size_t filled_ = 0;
};

// Sample frames of the sound that a decode pass delivers (its edits applied),
// counted in a pass over the sound alone by the player family, so that the
// copy's sound blocks can be chosen to hold exactly that much.
uint64_t deliveredSoundFrames(const PluginExports& plugin, const std::string& path, int32_t frameBytes) {
  uint64_t bytes = 0;
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, rate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
  if (plugin.playInit(path.c_str()) == 0 &&
      plugin.playGetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &rate, &bits,
                         &audioSeconds, &videoSeconds) == 0 &&
      plugin.playStart(QTPLUGIN_STREAM_AUDIO) == 0) {
    std::vector<uint8_t> memory(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
    uint8_t* buffer = memory.data();
    for (int32_t result = 0; result != 16 && result != 17 && result != -1;) {
      int32_t size = 0, track = 0;
      uint64_t start = 0, end = 0;
      result = plugin.playDecode(&buffer, &size, &track, &start, &end, QTPLUGIN_STREAM_AUDIO);
      if (track != 0) bytes += uint64_t(size);
    }
  }
  plugin.playStop(QTPLUGIN_STREAM_AUDIO);
  plugin.playRelease();
  return bytes / uint64_t(frameBytes);
}

struct Tracks {
  bool video = false, sound = false;
  int32_t blockBytes = 0;
};

// Sets the encoder's parameters from the movie's attributes.
Tracks setParameters(const PluginExports& plugin, const TranscodeOptions& options, const Attributes& a,
                     int32_t codecNumber, uint32_t soundFormat) {
  Tracks t;
  t.video = a.videoTrack && a.width > 0 && a.height > 0 && a.frameRate > 0;
  t.sound = a.audioTrack && a.channels.value_or(0) > 0 && a.sampleRate.value_or(0) > 0 &&
            a.bitsPerSample.value_or(0) >= 8 && *a.bitsPerSample % 8 == 0;
  if (t.video) {
    int32_t timeScale = 0, frameDuration = 0;
    rateAsRatio(a.frameRate, timeScale, frameDuration);
    plugin.encoderVideoSize(a.width, a.height);
    plugin.encoderVideoTiming(frameDuration, timeScale, kPlanar420, plugin.encoderVideoFormat(codecNumber));
  } else {
    plugin.encoderVideoSize(0, 0);
  }
  if (t.sound) {
    const int32_t channels = *a.channels, rate = *a.sampleRate;
    const int32_t deliveredBytes = channels * (*a.bitsPerSample > 16 ? *a.bitsPerSample / 8 : 2);
    const uint64_t frames = deliveredSoundFrames(plugin, options.input, deliveredBytes);
    t.blockBytes = int32_t(blockFramesFor(frames, rate)) * channels * 2;
    plugin.encoderSoundSource(channels, rate, 16);
    plugin.encoderSoundDestination(channels, rate, 16);
    plugin.encoderSoundFormats(kHostPcm, soundFormat);
  } else {
    plugin.encoderSoundDestination(0, 0, 0);
  }
  return t;
}

// The whole decode pass, each unit handed to the encoder as it arrives; 0 or 1.
int copyUnits(const PluginExports& plugin, const Attributes& a, const Tracks& t, int32_t path) {
  SoundBlocks sound(a.bitsPerSample.value_or(16), t.blockBytes);
  ProgressBar progress(std::max(a.videoSeconds.value_or(0), a.audioSeconds.value_or(0)));
  int64_t frames = 0;
  bool copied = true;
  const bool started = runDecodePass(ReaderFamily{plugin, false}, tracksOf(a), [&](const Delivery& d) {
    int32_t bytes = 0;
    if (d.video && t.video) {
      copied = plugin.encoderVideo(d.data, 0, &bytes, path) == 0;
      ++frames;
    } else if (!d.video && t.sound) {
      copied = sound.add(plugin, d.data, int32_t(d.size));
    }
    progress.update(double(d.end) / 1e6, frames);
    return copied;
  });
  if (!started || !copied) return 1;
  return t.sound && !sound.finish(plugin) ? 1 : 0;
}

int runTranscode(const PluginExports& plugin, const TranscodeOptions& options, Overwrite overwrite) {
  int32_t codecNumber = 0;
  uint32_t soundFormat = 0;
  if (!findCodec(plugin, options.codec, codecNumber)) {
    std::fprintf(stderr, "qtplug transcode: unknown codec '%s' (see encode --list-codecs)\n", options.codec.c_str());
    return 1;
  }
  if (!findSoundFormat(plugin, options.audioCodec, soundFormat)) {
    std::fprintf(stderr, "qtplug transcode: unknown sound format '%s'\n", options.audioCodec.c_str());
    return 1;
  }
  if (!outputsAllowed({options.input}, {options.output}, overwrite)) return 1;
  if (!openMovie(options.input, [&] { return plugin.codecInit(options.input.c_str()); })) {
    plugin.codecRelease();
    return 1;
  }
  Attributes a;
  int status = 1;
  const LibraryMessages messages(options.output);
  if (!queryAttributes(plugin, a)) {
    std::fprintf(stderr, "%s: the library cannot report its attributes\n", options.input.c_str());
  } else if (plugin.encoderInit(options.output.c_str()) == 0) {
    const Tracks tracks = setParameters(plugin, options, a, codecNumber, soundFormat);
    const int32_t path = options.path == "direct" ? kDirectPath : kSequencePath;
    int32_t blockBytes = tracks.blockBytes;
    if (plugin.encoderStart(&blockBytes, blockBytes, path) == 0)
      status = copyUnits(plugin, a, Tracks{tracks.video, tracks.sound, blockBytes}, path);
    if (plugin.encoderStop(path) != 0) status = 1;
  }
  if (plugin.encoderRelease() != 0) status = 1;
  plugin.codecRelease();
  if (status != 0) std::fprintf(stderr, "qtplug transcode: %s could not be written\n", options.output.c_str());
  return status;
}

}  // namespace

Subcommand addTranscodeCommand(CLI::App& app) {
  return subcommand(app, "transcode",
                    "read a movie through the reader family and write it through the encoder",
                    addArguments, runTranscode);
}
