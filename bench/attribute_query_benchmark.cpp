// SPDX-License-Identifier: LGPL-2.1-or-later
// The opening rows of bench/run: the largest tables a legitimate movie has, 24
// hours of 60 frames a second with a composition offset on every frame and
// 48 kHz stereo sound, and three hours of H.264 and AAC that ffmpeg writes
// plain and fragmented (a fragment a second), which must open as fast.
//   attribute_query_benchmark --make FOLDER   writes the movies (once) and prints their paths
//   attribute_query_benchmark --query FILE    QT_CODEC_init and QT_CODEC_GetAttr through the
//                                             loaded library's exports, the side timed

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_plugin.h"
#include "bench/bench_process.h"
#include "tests/support/test_movie.h"

namespace {

constexpr uint32_t kFrames = 24 * 3600 * 60;
constexpr uint32_t kSoundFrames = 24u * 3600u * 48000u;

// Groups of three frames shown in the reverse of their decode order: offsets
// of 3, 1 and -1 frame durations, each differing from the last, so that
// 'ctts' has an entry per frame.
testmovie::Movie dayLongMovie() {
  testmovie::Track video = testmovie::video(60000, kFrames, 1000, 1920, 1080, "H.264");
  video.sampleSize = 0;
  video.storeSamples = false;
  video.compositionOffsets.reserve(kFrames);
  for (uint32_t frame = 0; frame < kFrames; ++frame)
    video.compositionOffsets.push_back({1, int32_t(3000 - 2000 * (frame % 3))});
  testmovie::Track sound =
      testmovie::sound(48000, kSoundFrames, testmovie::soundDescription(fourcc("twos"), 2, 16, 48000));
  sound.storeSamples = false;
  testmovie::Movie movie;
  movie.tracks = {video, sound};
  // Room for the samples the tables claim, as a file of that size would give.
  movie.padding = (uint64_t(kFrames) + kSoundFrames) / 64;
  return movie;
}

std::string writeDayLongMovie(const std::string& folder) {
  const std::string path = folder + "/day_long.mov";
  writeOnce(path, [] { return testmovie::bytes(dayLongMovie()); });
  return path;
}

int query(const char* path) {
  const BenchPlugin plugin;
  MovieAttributes a;
  if (!openMovie(plugin.exports(), path, a)) return 1;
  plugin.exports().codecRelease();
  std::fprintf(stderr, "  ours: %dx%d, %.3f fps, video %.0f s, sound %.0f s\n", a.width, a.height, a.frameRate,
               a.videoSeconds, a.audioSeconds);
  return 0;
}

// Three hours of a ten-second clip, copied plain and as a fragment a second.
void writeThreeHourMovies(const std::string& folder, std::string& plain, std::string& fragmented) {
  plain = folder + "/three_hours.mov";
  fragmented = folder + "/three_hours_fragmented.mov";
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  const std::string clip = folder + "/clip.mov";
  makeOnce(clip, ff + "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i "
                      "sine=sample_rate=48000:duration=10 -c:v libx264 -preset ultrafast -g 25 -bf 2 -c:a aac '" +
                      clip + "'");
  makeOnce(plain, ff + "-stream_loop 1079 -i '" + clip + "' -c copy '" + plain + "'");
  makeOnce(fragmented, ff + "-stream_loop 1079 -i '" + clip +
                           "' -c copy -movflags empty_moov+default_base_moof -frag_duration 1000000 '" + fragmented +
                           "'");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--query") return query(argv[2]);
  if (argc != 3 || std::string(argv[1]) != "--make") {
    std::fprintf(stderr, "usage: attribute_query_benchmark --make FOLDER | --query FILE\n");
    return 2;
  }
  const std::string folder = argv[2];
  std::string plain, fragmented;
  writeThreeHourMovies(folder, plain, fragmented);
  std::printf("%s\n%s\n%s\n", writeDayLongMovie(folder).c_str(), plain.c_str(), fragmented.c_str());
  return 0;
}
