// qtplug decode: a whole decode pass through one reader family's exports, as
// a host runs it, into Y4M and WAV files, framemd5 checksums or a timeline.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "tools/qtplug/commands.h"
#include "tools/qtplug/decode_pass.h"
#include "tools/qtplug/framemd5.h"
#include "tools/qtplug/media_files.h"
#include "tools/qtplug/progress_bar.h"

int runDecode(const PluginExports& plugin, const DecodeOptions& options) {
  const ReaderFamily family{plugin, options.family == "player"};
  if (family.init(options.path.c_str()) != 0) {
    family.release();
    return 1;
  }
  MovieTracks m;
  if (family.query(m) != 0) {
    std::fprintf(stderr, "qtplug: the attribute query failed\n");
    family.release();
    return 1;
  }
  const bool hasVideo = m.videoTrack > 0, hasAudio = m.audioTrack > 0;
  const Rational rate = rationalOf(m.frameRate);
  Y4mWriter y4m;
  WavWriter wav;
  bool ok = true;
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

  // Microseconds of the longer stream, as far as the deliveries have come.
  ProgressBar progress(int64_t(std::max(m.videoSeconds, m.audioSeconds) * 1e6));
  int64_t frames = 0;
  const bool started = runDecodePass(family, m, [&](const Delivery& d) {
    if (options.timeline)
      std::printf("%s %8zu %12" PRIu64 " %12" PRIu64 "\n", d.video ? "video" : "audio", d.size, d.start, d.end);
    if (options.framemd5) framemd5.add(d.video, d.start, d.end, d.data, d.size);
    if (d.video && !options.videoPath.empty()) ok = y4m.write(d.data, d.size) && ok;
    if (!d.video && !options.audioPath.empty()) ok = wav.write(d.data, d.size) && ok;
    progress.update(int64_t(d.end));
    return !(d.video && ++frames == options.frames);
  });
  family.release();
  if (!started) {
    std::fprintf(stderr, "qtplug: the streams did not start\n");
    return 1;
  }
  if (!options.audioPath.empty() && hasAudio) ok = wav.finish() && ok;
  if (options.framemd5) ok = framemd5.print(stdout) && ok;
  if (!ok) std::fprintf(stderr, "qtplug: writing the output failed\n");
  return ok ? 0 : 1;
}
