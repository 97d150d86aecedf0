// Times whole decode passes through the decoder family's exports against
// FFmpeg decoding the same movies on one thread, each in a process of its
// own, alternately, several times; prints the medians and their ratio.
//   - the sound of 10-minute stereo 44.1 kHz movies in 'twos', 'ima4', 'mp4a'
//     and 'alac', against `ffmpeg -threads 1 -i F -f s16le -y /dev/null`;
//   - the 'twos' and 'alac' movies with an edit that shows their last second,
//     which the stream reaches by seeking;
//   - a whole movie, 720p 'avc1' with 'mp4a', against FFmpeg decoding both
//     streams to 4:2:0 and 16-bit PCM.
// The movies are made with ffmpeg once and kept in FOLDER.
//
//   decode_pass_benchmark [FOLDER] [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "qtplugin.h"
#include "tests/support/attribute_outputs.h"

namespace {

struct Movie {
  const char* name;
  const char* what;
  const char* make;  // ffmpeg's options after the inputs
  bool video;
  // Another movie of the list whose media this one shows from 599 s on, by
  // an edit, instead of sound of its own.
  const char* edits = nullptr;
};

const char* kTenMinutesOfSound = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 -ac 2";
const char* kMinuteOfPicture = "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=60";

const Movie kMovies[] = {
    {"sound_twos.mov", "'twos', 10 min", "-c:a pcm_s16be", false},
    {"sound_ima4.mov", "'ima4', 10 min", "-c:a adpcm_ima_qt", false},
    {"sound_mp4a.mov", "'mp4a', 10 min", "-c:a aac", false},
    {"sound_alac.mov", "'alac', 10 min", "-c:a alac", false},
    {"sound_twos_last_second.mov", "'twos', its last second by an edit", "-c copy", false, "sound_twos.mov"},
    {"sound_alac_last_second.mov", "'alac', its last second by an edit", "-c copy", false, "sound_alac.mov"},
    {"movie_avc1_mp4a.mov", "720p 'avc1' + 'mp4a', 1 min", "-c:v libx264 -preset fast -c:a aac", true},
};

std::string makeMovie(const std::string& folder, const Movie& movie) {
  const std::string path = folder + "/" + movie.name;
  // A start before 0 is written as an edit that shows the media from there.
  const std::string inputs = movie.edits ? "-itsoffset -599 -i '" + folder + "/" + movie.edits + "'"
                             : movie.video ? std::string(kMinuteOfPicture) +
                                                 " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 -ac 2"
                                           : kTenMinutesOfSound;
  makeOnce(path, "ffmpeg -nostdin -v error -y " + inputs + " " + movie.make + " '" + path + "'");
  return path;
}

// One pass as a host runs it; the frames and blocks are discarded.
int decodePass(const char* path) {
  Outputs o;
  if (QT_CODEC_init(path) != 0 || o.decoderQuery() != 0 || QT_CODEC_start() != 0) {
    QT_CODEC_release();
    return 1;
  }
  std::vector<uint8_t> memory(std::max<size_t>(size_t(std::max(QTPLUGIN_FRAME_BYTES(o.width, o.height), 0)),
                                               QTPLUGIN_SOUND_BLOCK_BYTES_8BIT));
  uint8_t* buffer = memory.data();
  int32_t size = 0, track = 0;
  uint64_t start = 0, end = 0;
  while (QT_CODEC_decode(&buffer, &size, &track, &start, &end, 0) == 0) {
  }
  QT_CODEC_stop();
  QT_CODEC_release();
  return 0;
}

std::vector<std::string> ffmpegCommand(const std::string& path, bool video) {
  std::vector<std::string> command = {"ffmpeg", "-v", "error", "-threads", "1", "-filter_threads", "1", "-i", path};
  if (video) {
    for (const char* a : {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-threads", "1", "-y", "/dev/null"})
      command.push_back(a);
  }
  for (const char* a : {"-map", "0:a", "-f", "s16le", "-y", "/dev/null"}) command.push_back(a);
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") return decodePass(argv[2]);
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // The library decodes on the caller's thread only, as FFmpeg does here.
  setenv("QTPLUGIN_THREADS", "1", 1);
  std::printf("median of %d runs, one thread each side, wall time in seconds\n\n", runs);
  std::printf("| movie | ours (exports) | ffmpeg | ffmpeg / ours |\n|---|---|---|---|\n");
  for (const Movie& movie : kMovies) {
    const std::string path = makeMovie(folder, movie);
    std::vector<double> ours, ffmpeg;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(spawnAndMeasure({argv[0], "--decode", path}).seconds);
      ffmpeg.push_back(spawnAndMeasure(ffmpegCommand(path, movie.video)).seconds);
    }
    std::printf("| %s | %.3f | %.3f | %.2f |\n", movie.what, median(ours), median(ffmpeg), median(ffmpeg) / median(ours));
    std::fflush(stdout);
  }
  return 0;
}
