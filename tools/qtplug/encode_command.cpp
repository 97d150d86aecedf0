// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug encode: a Y4M file into a movie, through the encoder family.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/qtplug/commands.h"
#include "tools/qtplug/encoder_choices.h"
#include "tools/qtplug/library_messages.h"
#include "tools/qtplug/progress_bar.h"
#include "tools/qtplug/wav_reader.h"
#include "tools/qtplug/y4m_reader.h"

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

namespace {

// Neither file name has a default here. Which of them may stay empty depends on the other options,
// and openInputs settles that once runEncode has sorted the names.
struct EncodeOptions {
  std::string input;
  std::string output;
  std::string codec = "jpeg";   // a code ("jpeg", "raw") or the host's number ("14")
  std::string path = "direct";  // or "sequence"
  bool listCodecs = false;
  std::string audio;                 // a WAV file beside the Y4M file, or alone
  std::string audioCodec = "twos";   // a code ("twos", "ima4") or the host's number ("76")
};

// The two positional names are not marked as required: --list-codecs needs neither, and --audio
// can do with one.
void addArguments(CLI::App& command, EncodeOptions& options) {
  command.add_option("input", options.input, "the Y4M file, - for standard input (none with --audio only)");
  command.add_option("output", options.output, "the movie to write");
  command.add_option("--codec", options.codec, "the compressor: its code (jpeg, mp4v, raw, ...) or the host's number")
      ->capture_default_str();
  command.add_option("--path", options.path, "direct: each frame on its own; sequence: with difference frames")
      ->check(CLI::IsMember({"direct", "sequence"}))
      ->capture_default_str();
  command.add_flag("--list-codecs", options.listCodecs,
                    "list the host's video and sound numbers, their codes, their rules and what writes here");
  command.add_option("--audio", options.audio, "a WAV file (8 to 32-bit PCM or float) for the sound track");
  command.add_option("--audio-codec", options.audioCodec,
                      "the sound format: its code (twos, sowt, raw, ulaw, alaw, ima4, NONE) or the host's number")
      ->capture_default_str();
}

// Standard output goes nowhere while `call` runs: the library's messages of a trial are not for the user.
template <class Call>
int32_t quietly(Call call) {
  // Text still buffered belongs to the real standard output, so it has to leave before descriptor
  // 1 changes hands.
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::fopen(
#ifdef _WIN32
      "NUL",
#else
      "/dev/null",
#endif
      "w");
  // The swap is made on descriptor 1, below the stdio stream, so output that bypasses stdio is
  // caught too. If the sink did not open, the call still runs and its output stays visible.
  if (sink) dup2(fileno(sink), 1);
  const int32_t result = call();
  // What the call left in the buffer must reach the sink now; after the restore it would appear
  // among the user's output.
  std::fflush(stdout);
  // The saved copy is closed after the restore, since listCodecs comes through here once per table
  // row and would otherwise use up a descriptor each time.
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
  }
  if (sink) std::fclose(sink);
  return result;
}

// Whether the library starts a track: one trial movie, removed again.
bool writesHere(const PluginExports& plugin, const std::string& trialPath, uint32_t videoCode, uint32_t soundCode,
                int32_t bits = 16) {
  const int32_t started = quietly([&] {
    if (plugin.encoderInit(trialPath.c_str()) != 0) return -1;
    // A zero code switches its track off: the video gets a 0 by 0 size, and the sound a
    // destination of zeros further down.
    plugin.encoderVideoSize(videoCode ? 176 : 0, videoCode ? 144 : 0);
    if (videoCode) plugin.encoderVideoTiming(1, 25, kPlanar420, videoCode);
    plugin.encoderSoundSource(2, 22050, bits);
    plugin.encoderSoundDestination(soundCode ? 2 : 0, soundCode ? 22050 : 0, soundCode ? bits : 0);
    plugin.encoderSoundFormats(kHostPcm, soundCode);
    int32_t block = 0;
    // The block is a tenth of a second of stereo at 22050 Hz: 2205 * 2 * 16 / 8 = 8820 bytes, or
    // 4410 with 8-bit samples.
    const int32_t result = plugin.encoderStart(&block, 2205 * 2 * bits / 8, kDirectPath);
    // Only a started encoder is stopped, while the release follows either result.
    if (result == 0) plugin.encoderStop(kDirectPath);
    plugin.encoderRelease();
    return result;
  });
  std::remove(trialPath.c_str());
  return started == 0;
}

int listCodecs(const PluginExports& plugin, const std::string& output) {
  // The trial sits beside the movie named, so it tests the same folder: "a.mov" gives
  // "a.mov.trial.mov". Without a name it goes to the current folder.
  const std::string trial = (output.empty() ? std::string("qtplug-trial") : output) + ".trial.mov";
  std::printf("%-6s %-6s %-18s %s\n", "number", "code", "compressor", "writes here");
  for (const HostCodec& codec : kVideoCodecs) {
    const uint32_t code = plugin.encoderVideoFormat(codec.number);
    // writesHere is an argument, so it has finished and put standard output back before printf
    // writes the row.
    std::printf("%-6d %-6s %-18s %s\n", codec.number, ("'" + fourccText(code) + "'").c_str(), codec.name,
                writesHere(plugin, trial, code, 0) ? "yes" : "no");
  }
  std::printf("\n%-6s %-6s %-18s %-11s %s\n", "number", "code", "sound format", "writes here", "stores");
  for (const HostSoundFormat& format : kSoundFormats) {
    uint32_t code = 0;
    // The result needs no check: each code in the table is four characters and not a number, so it
    // parses as it stands.
    findSoundFormat(plugin, format.code, code);
    const std::string number = format.number >= 0 ? std::to_string(format.number) : "-";
    // Each format is tried with the sample size from its own row, which is 8 bits for 'raw ' and
    // 16 for the others.
    std::printf("%-6s %-6s %-18s %-11s %s\n", number.c_str(), ("'" + fourccText(code) + "'").c_str(), format.name,
                writesHere(plugin, trial, 0, code, format.bits) ? "yes" : "no", format.rule);
  }
  return 0;
}

// Everything a run writes.
struct Inputs {
  // A null reader means that the movie has no such track. After openInputs succeeds at least one
  // of the two is set, and runEncode relies on that when it reads the sound's length without a
  // video.
  std::unique_ptr<Y4mReader> video;
  std::unique_ptr<WavReader> sound;
  uint32_t soundFormat = 0;
  int32_t codecNumber = 0;
};

// Everything that can be refused is refused here, before encoderInit is given the output path.
// Returns 0, or 1 after a message on standard error.
int openInputs(const PluginExports& plugin, const EncodeOptions& options, Overwrite overwrite, Inputs& in) {
  if (options.output.empty() || (options.input.empty() && options.audio.empty())) {
    std::fprintf(stderr, "qtplug encode: give IN.y4m (or --audio IN.wav) and OUT.mov\n");
    return 1;
  }
  // The codec is looked up only when there is a video, so the default codec plays no part in a
  // sound-only run.
  if (!options.input.empty() && !findCodec(plugin, options.codec, in.codecNumber)) {
    std::fprintf(stderr, "qtplug encode: unknown codec '%s' (see --list-codecs)\n", options.codec.c_str());
    return 1;
  }
  if (!options.audio.empty() && !findSoundFormat(plugin, options.audioCodec, in.soundFormat)) {
    std::fprintf(stderr, "qtplug encode: unknown sound format '%s'\n", options.audioCodec.c_str());
    return 1;
  }
  if (!outputsAllowed({options.input, options.audio}, {options.output}, overwrite)) return 1;
  if (!options.input.empty()) {
    // The readers report a failed opening through error(), so it must be looked at before any
    // other property is used.
    in.video = std::make_unique<Y4mReader>(options.input);
    if (!in.video->error().empty()) {
      std::fprintf(stderr, "%s: %s\n", options.input.c_str(), in.video->error().c_str());
      return 1;
    }
    if (!in.video->converted().empty())
      std::fprintf(stderr, "%s: %s converted to 4:2:0\n", options.input.c_str(), in.video->converted().c_str());
  }
  if (!options.audio.empty()) {
    in.sound = std::make_unique<WavReader>(options.audio);
    if (!in.sound->error().empty()) {
      std::fprintf(stderr, "%s: %s\n", options.audio.c_str(), in.sound->error().c_str());
      return 1;
    }
    if (!in.sound->converted().empty())
      std::fprintf(stderr, "%s: %s converted to 16-bit\n", options.audio.c_str(), in.sound->converted().c_str());
  }
  return 0;
}

// Belongs between encoderInit and encoderStart. A track that is missing is set to zeros
// explicitly, not just left out.
void setParameters(const PluginExports& plugin, const Inputs& in) {
  if (in.video) {
    int32_t timeScale = 0, frameDuration = 0;
    // A rate of 30000/1001 becomes time scale 30000 and frame duration 1001. encoderVideoTiming
    // takes the duration first.
    timingFor(in.video->rateNumerator(), in.video->rateDenominator(), timeScale, frameDuration);
    plugin.encoderVideoSize(in.video->width(), in.video->height());
    plugin.encoderVideoTiming(frameDuration, timeScale, kPlanar420, plugin.encoderVideoFormat(in.codecNumber));
  } else {
    plugin.encoderVideoSize(0, 0);
  }
  if (in.sound) {
    const WavReader& wav = *in.sound;
    // 8-bit sound stays 8-bit where the format has 8 bits; the others store 16.
    const bool eightBit = wav.bits() == 8 && (in.soundFormat == QTPLUGIN_FOURCC('r', 'a', 'w', ' ') ||
                                              in.soundFormat == QTPLUGIN_FOURCC('t', 'w', 'o', 's') ||
                                              in.soundFormat == QTPLUGIN_FOURCC('N', 'O', 'N', 'E'));
    plugin.encoderSoundSource(wav.channels(), wav.rate(), wav.bits());
    // The destination may differ from the source: an 8-bit WAV is stored with 8 bits as 'twos',
    // but with 16 as 'sowt'.
    plugin.encoderSoundDestination(wav.channels(), wav.rate(), eightBit ? 8 : 16);
    plugin.encoderSoundFormats(kHostPcm, in.soundFormat);
  } else {
    plugin.encoderSoundDestination(0, 0, 0);
  }
}

// The exports are called in a fixed order: init, parameters, start, the media, stop, release. A
// failure in between sets the status and still runs through the closing calls that apply.
int runEncode(const PluginExports& plugin, const EncodeOptions& given, Overwrite overwrite) {
  if (given.listCodecs) return listCodecs(plugin, given.output);
  // With --audio and one file named, that file is the movie to write: a sound-only movie.
  EncodeOptions options = given;
  // For "--audio a.wav out.mov" the parser puts out.mov into input and leaves output empty, so the
  // swap moves it to where it belongs.
  if (options.output.empty() && !options.audio.empty()) std::swap(options.input, options.output);
  Inputs in;
  if (const int status = openInputs(plugin, options, overwrite, in); status != 0) return status;
  const int32_t path = options.path == "direct" ? kDirectPath : kSequencePath;
  // From here until the function returns, standard output is caught; the destructor passes it on
  // under the movie's name.
  const LibraryMessages messages(options.output);
  if (plugin.encoderInit(options.output.c_str()) != 0) {
    plugin.encoderRelease();
    std::fprintf(stderr, "%s: the library cannot create this movie\n", options.output.c_str());
    return 1;
  }
  setParameters(plugin, in);
  const uint32_t blockFrames = in.sound ? blockFramesFor(in.sound->frameCount(), in.sound->rate()) : 0;
  int32_t blockBytes = in.sound ? int32_t(blockFrames) * in.sound->frameBytes() : 0;
  int status = 0;
  // The size goes in by value and also by address. Later code reads blockBytes again, so a size
  // changed by the library is the one used.
  if (plugin.encoderStart(&blockBytes, blockBytes, path) != 0) {
    status = 1;
  } else {
    const double frameSeconds = in.video ? double(in.video->rateDenominator()) / double(in.video->rateNumerator()) : 0;
    ProgressBar progress(in.video ? double(in.video->frameCount()) * frameSeconds
                                  : double(in.sound->frameCount()) / in.sound->rate());
    std::vector<uint8_t> frame, block;
    int64_t frames = 0;
    double soundSeconds = 0;
    // Worked out after encoderStart for that reason. With 4410 frames at 44100 Hz a block lasts
    // 0.1 seconds.
    const double blockSeconds = in.sound ? double(blockBytes / in.sound->frameBytes()) / in.sound->rate() : 0;
    // Sound goes in up to each frame's end, so that the two arrive side by side.
    const auto addSoundUntil = [&](double seconds) {
      // next() comes last in the condition because it takes a block from the file; tested earlier,
      // a block could be read and then dropped.
      while (status == 0 && in.sound && soundSeconds < seconds && in.sound->next(block, size_t(blockBytes))) {
        int32_t bytes = 0;
        if (plugin.encoderAudio(block.data(), 0, &bytes) != 0) status = 1;
        soundSeconds += blockSeconds;
        if (!in.video) progress.update(soundSeconds, 0);
      }
    };
    while (status == 0 && in.video && in.video->next(frame)) {
      int32_t bytes = 0;
      if (plugin.encoderVideo(frame.data(), 0, &bytes, path) != 0) status = 1;
      ++frames;
      progress.update(double(frames) * frameSeconds, frames);
      // At 25 frames a second with 0.1-second blocks, frame 1 (to 0.04) brings in the first block,
      // frame 2 (to 0.08) none, and frame 3 (to 0.12) the second.
      addSoundUntil(double(frames) * frameSeconds);
    }
    // No sound lasts this long, so this writes all that remains: the tail after the last frame, or
    // the whole track of a sound-only movie.
    addSoundUntil(1e300);
    // next() returns false both at the end and on a read error; only error() tells them apart.
    if (in.video && !in.video->error().empty()) {
      std::fprintf(stderr, "%s: %s\n", options.input.c_str(), in.video->error().c_str());
      status = 1;
    }
    if (plugin.encoderStop(path) != 0) status = 1;
  }
  if (plugin.encoderRelease() != 0) status = 1;
  return status;
}

}  // namespace

Subcommand addEncodeCommand(CLI::App& app) {
  return subcommand(app, "encode", "write a Y4M file, a WAV file or both into a movie", addArguments, runEncode);
}
