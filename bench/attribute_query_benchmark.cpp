// Times the attribute query on the largest tables a legitimate movie has: 24
// hours of 60 frames a second with a composition offset on every frame, and
// 48 kHz stereo sound; then on two hours of H.264 and AAC that ffmpeg writes
// plain and fragmented (a fragment a second), which must open as fast.
// Our side is QT_CODEC_init and QT_CODEC_GetAttr in a process of its own;
// FFmpeg's is `ffprobe -show_streams`, which reads the same tables. Both run
// alternately, several times; the tables give the medians of the wall time
// and of the peak resident memory, and their ratios.
//
//   attribute_query_benchmark [FOLDER] [RUNS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "qtplugin.h"
#include "tests/support/attribute_outputs.h"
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
  if (std::ifstream(path).good()) return path;
  const std::vector<uint8_t> bytes = testmovie::bytes(dayLongMovie());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

int query(const char* path) {
  if (QT_CODEC_init(path) != 0) return 1;
  Outputs o;
  const int32_t result = o.decoderQuery();
  QT_CODEC_release();
  std::fprintf(stderr, "  ours: %dx%d, %.3f fps, video %.0f s, sound %.0f s\n", o.width, o.height, o.frameRate,
               o.videoSeconds, o.audioSeconds);
  return result == 0 ? 0 : 1;
}

// Two hours of a ten-second clip, copied plain and as a fragment a second.
void writeTwoHourMovies(const std::string& folder, std::string& plain, std::string& fragmented) {
  plain = folder + "/two_hours.mov";
  fragmented = folder + "/two_hours_fragmented.mov";
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  const std::string clip = folder + "/clip.mov";
  makeOnce(clip, ff + "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i "
                      "sine=sample_rate=48000:duration=10 -c:v libx264 -preset ultrafast -g 25 -bf 2 -c:a aac '" +
                      clip + "'");
  makeOnce(plain, ff + "-stream_loop 719 -i '" + clip + "' -c copy '" + plain + "'");
  makeOnce(fragmented, ff + "-stream_loop 719 -i '" + clip +
                           "' -c copy -movflags empty_moov+default_base_moof -frag_duration 1000000 '" + fragmented +
                           "'");
}

struct Medians {
  double oursTime, oursMemory, ffprobeTime, ffprobeMemory;
};

Medians measure(const char* self, const std::string& path, int runs) {
  std::vector<double> oursTime, oursMemory, ffprobeTime, ffprobeMemory;
  for (int i = 0; i < runs; ++i) {
    const Run ours = spawnAndMeasure({self, "--query", path});
    const Run ffprobe = spawnAndMeasure({"ffprobe", "-v", "error", "-show_streams", "-o", "/dev/null", path});
    oursTime.push_back(ours.seconds);
    oursMemory.push_back(ours.megabytes);
    ffprobeTime.push_back(ffprobe.seconds);
    ffprobeMemory.push_back(ffprobe.megabytes);
  }
  return {median(oursTime), median(oursMemory), median(ffprobeTime), median(ffprobeMemory)};
}

void printRow(const char* movie, const Medians& m) {
  std::printf("| %s | %.3f | %.3f | %.2f | %.0f | %.0f | %.2f |\n", movie, m.oursTime, m.ffprobeTime,
              m.oursTime / m.ffprobeTime, m.oursMemory, m.ffprobeMemory, m.oursMemory / m.ffprobeMemory);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--query") return query(argv[2]);
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string dayLong = writeDayLongMovie(folder);
  std::string plain, fragmented;
  writeTwoHourMovies(folder, plain, fragmented);
  std::printf("Opening and GetAttr against ffprobe -show_streams; medians of %d runs\n", runs);
  std::printf("| movie | ours, s | ffprobe, s | ratio | ours, MB | ffprobe, MB | ratio |\n"
              "|---|---|---|---|---|---|---|\n");
  printRow("24 h, 60 fps, 'ctts' on every frame, 48 kHz stereo", measure(argv[0], dayLong, runs));
  printRow("2 h H.264 + AAC, plain", measure(argv[0], plain, runs));
  printRow("2 h H.264 + AAC, a fragment a second", measure(argv[0], fragmented, runs));
  return 0;
}
