// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug decode: a whole decode pass through one reader family's exports, as
// a host runs it, into Y4M and WAV files, framemd5 checksums or a timeline.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/qtplug/commands.h"
#include "tools/qtplug/decode_pass.h"
#include "tools/qtplug/framemd5.h"
#include "tools/qtplug/media_files.h"
#include "tools/qtplug/open_failure.h"
#include "tools/qtplug/progress_bar.h"

namespace {

// Decodes one movie through the chosen reader family and passes each delivery to the outputs asked
// for. runDecode settles the output paths before it opens the movie, then queries the tracks,
// opens the writers, runs the pass, releases the family and finishes the writers. The flag ok is
// shared by the pass's callback and the steps after it, and together with a failed start it
// decides the exit status.
struct DecodeOptions {
  std::string path;
  std::string videoPath;  // Y4M; empty: none
  std::string audioPath;  // WAV; empty: none
  std::string family = "decoder";
  bool framemd5 = false;
  bool timeline = false;
  int64_t frames = -1;  // video frames at most; -1: all
};

void addArguments(CLI::App& command, DecodeOptions& options) {
  command.add_option("file", options.path, "the movie file")->required();
  command.add_option("--video", options.videoPath, "write the video as Y4M to this file (- for standard output)");
  command.add_option("--audio", options.audioPath, "write the sound as WAV to this file (- for standard output)");
  command.add_option("--family", options.family, "the reader family to decode with")
      ->check(CLI::IsMember({"decoder", "player"}))
      ->capture_default_str();
  command.add_flag("--framemd5", options.framemd5, "print FFmpeg's framemd5 checksums of both streams");
  command.add_flag("--timeline", options.timeline, "print each delivery: stream, bytes, start and end in µs");
  command.add_option("--frames", options.frames, "stop after this many video frames")->check(CLI::NonNegativeNumber);
}

int runDecode(const PluginExports& plugin, const DecodeOptions& options, Overwrite overwrite) {
  // The checksums and the timeline go to standard output as well.
  std::vector<std::string> outputs = {options.videoPath, options.audioPath};
  // With both --framemd5 and --timeline the list holds "-" twice, so outputsAllowed is told of
  // each claim on standard output.
  if (options.framemd5) outputs.push_back("-");
  if (options.timeline) outputs.push_back("-");
  // An option that was not given leaves an empty path, which names no output.
  outputs.erase(std::remove(outputs.begin(), outputs.end(), std::string()), outputs.end());
  if (!outputsAllowed({options.path}, outputs, overwrite)) return 1;
  const ReaderFamily family{plugin, options.family == "player"};
  if (!openMovie(options.path, [&] { return family.init(options.path.c_str()); })) {
    family.release();
    return 1;
  }
  MovieTracks m;
  if (family.query(m) != 0) {
    std::fprintf(stderr, "%s: the library cannot report its attributes\n", options.path.c_str());
    family.release();
    return 1;
  }
  const bool hasVideo = m.videoTrack > 0, hasAudio = m.audioTrack > 0;
  const Rational rate = rationalOf(m.frameRate);
  Y4mWriter y4m;
  WavWriter wav;
  bool ok = true;
  // A path given for a stream the movie lacks opens no writer, and the finish calls below repeat
  // the same condition.
  if (!options.videoPath.empty() && hasVideo) ok = y4m.open(options.videoPath, m.width, m.height, rate);
  // 8-bit sound comes widened to 16 bits.
  if (ok && !options.audioPath.empty() && hasAudio)
    ok = wav.open(options.audioPath, m.channels, m.sampleRate, m.bits == 8 ? 16 : m.bits);
  if (!ok) {
    std::fprintf(stderr, "qtplug: cannot write the output files\n");
    family.release();
    return 1;
  }
  FrameMd5Writer framemd5(m);

  // Measured against the longer of the two streams, in seconds.
  ProgressBar progress(std::max(m.videoSeconds, m.audioSeconds));
  int64_t frames = 0;
  const bool started = runDecodePass(family, m, [&](const Delivery& d) {
    // Tested before the frame is counted: with --frames 2 the third video delivery finds frames at
    // 2 and ends the pass, so sound delivered between the second and third frames is still
    // written. With 0 the first video delivery ends it, and a movie without video runs to its end.
    if (d.video && options.frames >= 0 && frames >= options.frames) return false;
    if (options.timeline)
      std::printf("%s %8zu %12" PRIu64 " %12" PRIu64 "\n", d.video ? "video" : "audio", d.size, d.start, d.end);
    if (options.framemd5) framemd5.add(d.video, d.start, d.end, d.data, d.size);
    // The write stands left of && so that it runs even after an earlier failure, while ok, once
    // false, stays false.
    if (d.video && !options.videoPath.empty()) ok = y4m.write(d.data, d.size) && ok;
    if (!d.video && !options.audioPath.empty()) ok = wav.write(d.data, d.size) && ok;
    frames += d.video ? 1 : 0;
    progress.update(double(d.end) / 1e6, frames);
    return true;
  });
  // Released before started is looked at, so both outcomes give the movie back exactly once.
  family.release();
  if (!started) {
    std::fprintf(stderr, "%s: the streams did not start\n", options.path.c_str());
    return 1;
  }
  if (!options.videoPath.empty() && hasVideo) ok = y4m.finish() && ok;
  if (!options.audioPath.empty() && hasAudio) ok = wav.finish() && ok;
  // The checksums are printed only now, after any timeline lines, which went out during the pass.
  if (options.framemd5) ok = framemd5.print(stdout) && ok;
  if (!ok) std::fprintf(stderr, "qtplug: writing the output failed\n");
  return ok ? 0 : 1;
}

}  // namespace

Subcommand addDecodeCommand(CLI::App& app) {
  return subcommand(app, "decode", "decode a whole movie through the exports, as a host does", addArguments, runDecode);
}
