// qtplug decode: a whole decode pass through one reader family's exports, as
// a host runs it, into Y4M and WAV files, framemd5 checksums or a timeline.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "tools/qtplug/commands.h"
#include "tools/qtplug/media_files.h"
#include "tools/qtplug/progress_bar.h"

namespace {

struct Movie {
  int16_t audioTrack = -1, videoTrack = -1;
  int32_t width = 0, height = 0, channels = 0, sampleRate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
};

// The exports of the family chosen, under one set of names.
struct Family {
  const PluginExports& e;
  bool player;

  int32_t init(const char* path) const { return player ? e.playInit(path) : e.codecInit(path); }
  int32_t query(Movie& m) const {
    char video[40] = "", audio[40] = "";
    char* names[2] = {video, audio};
    return player ? e.playGetAttr(&m.audioTrack, &m.videoTrack, &m.width, &m.height, &m.frameRate, &m.channels,
                                  &m.sampleRate, &m.bits, &m.audioSeconds, &m.videoSeconds)
                  : e.codecGetAttr(&m.audioTrack, &m.videoTrack, &m.width, &m.height, &m.frameRate, &m.channels,
                                   &m.sampleRate, &m.bits, names, &m.audioSeconds, &m.videoSeconds);
  }
  int32_t start(int32_t streams) const { return player ? e.playStart(streams) : e.codecStart(); }
  int32_t decode(uint8_t** buffer, int32_t* size, int32_t* track, uint64_t* start, uint64_t* end) const {
    return player ? e.playDecode(buffer, size, track, start, end, 0) : e.codecDecode(buffer, size, track, start, end, 0);
  }
  bool finished(int32_t result) const { return player ? result == 17 : result == 1; }
  void stop(int32_t streams) const { player ? e.playStop(streams) : e.codecStop(); }
  void release() const { player ? e.playRelease() : e.codecRelease(); }
};

}  // namespace

int runDecode(const PluginExports& plugin, const DecodeOptions& options) {
  const Family family{plugin, options.family == "player"};
  if (family.init(options.path.c_str()) != 0) {
    family.release();
    return 1;
  }
  Movie m;
  if (family.query(m) != 0) {
    std::fprintf(stderr, "qtplug: the attribute query failed\n");
    family.release();
    return 1;
  }
  const bool hasVideo = m.videoTrack > 0, hasAudio = m.audioTrack > 0;
  const int32_t streams = (hasVideo ? 1 : 0) | (hasAudio ? 16 : 0);
  if (family.start(streams ? streams : 17) != 0) {
    std::fprintf(stderr, "qtplug: the streams did not start\n");
    family.stop(17);
    family.release();
    return 1;
  }

  StreamLayout video;
  video.present = hasVideo;
  video.width = m.width;
  video.height = m.height;
  video.rate = rationalOf(m.frameRate);
  StreamLayout audio;
  audio.present = hasAudio;
  audio.channels = m.channels;
  audio.sampleRate = m.sampleRate;
  audio.bits = m.bits;
  Y4mWriter y4m;
  WavWriter wav;
  bool ok = true;
  if (!options.videoPath.empty() && hasVideo) ok = y4m.open(options.videoPath, m.width, m.height, video.rate);
  // 8-bit sound comes widened to 16 bits.
  if (ok && !options.audioPath.empty() && hasAudio)
    ok = wav.open(options.audioPath, m.channels, m.sampleRate, m.bits == 8 ? 16 : m.bits);
  if (!ok) {
    std::fprintf(stderr, "qtplug: cannot write the output files\n");
    family.stop(17);
    family.release();
    return 1;
  }
  FrameMd5Writer framemd5(video, audio);

  const size_t frameBytes = size_t(std::max(QTPLUGIN_FRAME_BYTES(m.width, m.height), 0));
  std::vector<uint8_t> memory(std::max<size_t>(frameBytes, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT));
  uint8_t* buffer = memory.data();
  // Microseconds of the longer stream, as far as the deliveries have come.
  ProgressBar progress(int64_t(std::max(m.videoSeconds, m.audioSeconds) * 1e6));
  int64_t frames = 0;
  // A pass ends when the family says so; a stream that never does is cut off.
  for (uint64_t request = 0; request < (uint64_t(1) << 32); ++request) {
    int32_t size = 0, track = 0;
    uint64_t start = 0, end = 0;
    const int32_t result = family.decode(&buffer, &size, &track, &start, &end);
    if (track > 0 && size > 0) {
      const bool isVideo = track == m.videoTrack;
      if (options.timeline)
        std::printf("%s %8d %12" PRIu64 " %12" PRIu64 "\n", isVideo ? "video" : "audio", size, start, end);
      if (options.framemd5) framemd5.add(isVideo, start, end, buffer, size_t(size));
      if (isVideo && !options.videoPath.empty()) ok = y4m.write(buffer, size_t(size)) && ok;
      if (!isVideo && !options.audioPath.empty()) ok = wav.write(buffer, size_t(size)) && ok;
      progress.update(int64_t(end));
      if (isVideo && ++frames == options.frames) break;
    }
    if (family.finished(result) || result < -1) break;
  }
  family.stop(17);
  family.release();
  if (!options.audioPath.empty() && hasAudio) ok = wav.finish() && ok;
  if (options.framemd5) ok = framemd5.print(stdout) && ok;
  if (!ok) std::fprintf(stderr, "qtplug: writing the output failed\n");
  return ok ? 0 : 1;
}
