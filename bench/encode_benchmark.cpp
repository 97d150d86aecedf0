// encode_benchmark [FOLDER] [LIBRARY]: encoding speed of 4:2:0 frames through the encoder family's exports (loaded as
// a host loads them), against ffmpeg encoding the same frames from a raw file,
// both on one thread, alternating, several rounds; the table gives the median
// frames per second of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tools/plugin_loader/encoder_exports.h"

namespace {

// Times the library and an ffmpeg process in turn on the same synthetic input, first pictures,
// then sound. For a row of kCases or kSoundCases, main keeps the input in memory for the library
// and writes the same bytes to a raw file for ffmpeg, which must exist before ffmpeg's first run.
// The timing functions return wall seconds for one round, and the row is computed from the
// medians. Input is generated outside the timed spans.
struct Case {
  const char* code;       // our compressor
  const char* ffmpegArgs; // the same codec and quantiser for ffmpeg
  // The frame count sets how many frames are made and is also the numerator of the speed; path
  // goes unchanged to encoder start, video and stop.
  int width, height, frames, path;
};

const Case kCases[] = {
    {"jpeg", "-c:v mjpeg -q:v 4", 1280, 720, 60, 1},
    {"mjpa", "-c:v mjpeg -q:v 4", 1280, 720, 60, 1},
    // FFmpeg writes no 'mjpb': beside ours, its JPEG, as for 'mjpa'.
    {"mjpb", "-c:v mjpeg -q:v 4", 1280, 720, 60, 1},
    {"mp4v", "-c:v mpeg4 -q:v 4 -g 24 -bf 0", 1280, 720, 90, 2},
    {"SVQ1", "-c:v svq1 -q:v 4", 1280, 720, 20, 2},
    {"raw ", "-c:v rawvideo -pix_fmt rgb24", 1280, 720, 60, 1},
    {"h263", "-c:v h263 -q:v 4 -g 24", 352, 288, 300, 2},
    {"h261", "-c:v h261 -q:v 4 -g 24", 352, 288, 300, 2},
    {"cvid", "-c:v cinepak", 320, 240, 8, 2},
};
constexpr int kRounds = 3;

// Stereo 44.1 kHz sound into a format. FFmpeg cannot write MACE: beside our
// own encoder it writes the nearest format it has, IMA 4:1; MACE's search is
// slow enough for a minute to tell.
struct SoundCase {
  const char* code;
  const char* ffmpegCodec;
  const char* label;  // the table's first cell
  // Must not exceed kSoundSeconds, because oursSound reads this many seconds from the one buffer
  // that the sound cases share.
  int seconds;
};
const SoundCase kSoundCases[] = {{"twos", "pcm_s16be", "'twos'", 600},
                                 {"ima4", "adpcm_ima_qt", "'ima4'", 600},
                                 {"MAC3", "adpcm_ima_qt", "'MAC3' (ffmpeg: 'ima4')", 60},
                                 {"MAC6", "adpcm_ima_qt", "'MAC6' (ffmpeg: 'ima4')", 60}};
constexpr int kSoundRate = 44100, kSoundSeconds = 600;  // the longest case
// At 4 bytes for a stereo 16-bit frame this asks for 4096 frames a block; the length actually used
// is the one encoderStart hands back.
constexpr int32_t kSoundBlockBytes = 16384;

// Reads exactly four characters, so a shorter code needs its padding, as "raw " has.
uint32_t fourcc(const char* c) { return QTPLUGIN_FOURCC(c[0], c[1], c[2], c[3]); }

std::vector<std::vector<uint8_t>> makeFrames(int w, int h, int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) {
    // One byte of brightness a pixel and half as much again for the two colour planes: 1280x720
    // gives 921600 + 460800 = 1382400 bytes.
    std::vector<uint8_t> f((size_t(w) * 3 * size_t(h)) / 2);
    // A diagonal ramp that wraps at 256 and moves on by 3 levels a frame, so that successive
    // frames differ and a codec coding differences has work to do.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x + 2 * y + 3 * i) & 0xFF);
    // Colour stays between 128 and 159, stepping once every 64 bytes and once a frame; both planes
    // are filled as one run.
    for (size_t k = size_t(w) * size_t(h); k < f.size(); ++k) f[k] = uint8_t(128 + ((k / 64 + size_t(i)) % 32));
    frames.push_back(std::move(f));
  }
  return frames;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The clock runs from init until release has returned, so the cost of opening and finishing the
// file counts as well as the compression.
double ours(const EncoderExports& e, const Case& c, const std::vector<std::vector<uint8_t>>& frames,
            const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  e.encoderInit(out.c_str());
  // A frame lasts 1 unit of a time scale of 25, matching the -r 25 given to ffmpeg; the trailing
  // zeros leave the sound undescribed.
  e.encoderSetParams(c.width, c.height, 1, 25, fourcc("y420"), fourcc(c.code), 0, 0, 0, 0, 0, 0, 0, 0);
  int32_t block = 0, bytes = 0;
  e.encoderStart(&block, 0, c.path);
  for (const auto& frame : frames) e.encoderVideo(frame.data(), 0, &bytes, c.path);
  e.encoderStop(c.path);
  e.encoderRelease();
  return seconds(start);
}

// The time includes starting the shell and ffmpeg and reading the raw file. The first -threads 1
// applies to the input's decoder and the last to the output's encoder, so both are needed to hold
// ffmpeg to one thread.
double theirs(const Case& c, const std::string& raw, const std::string& out) {
  const std::string command = "ffmpeg -v error -y -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p -s " +
                              std::to_string(c.width) + "x" + std::to_string(c.height) + " -r 25 -i '" + raw + "' " +
                              c.ffmpegArgs + " -threads 1 '" + out + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds(start);
}

std::vector<uint8_t> makeSound() {
  // Two channels of two bytes: 44100 * 600 * 4 = 105840000 bytes.
  std::vector<uint8_t> pcm(size_t(kSoundRate) * kSoundSeconds * 4);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    // A sawtooth from -16000 to 15992: i = 0 gives -16000 and i = 1 gives 97 * 8 - 16000 = -15224.
    // The subtraction is unsigned and wraps, and the cast to 16 bits restores the negative value.
    // Since i counts samples of both channels, left and right take alternate values.
    const int16_t v = int16_t((i * 97 % 4000) * 8 - 16000);
    // Low byte first whatever the machine's own order, as the s16le option tells ffmpeg to read
    // it.
    pcm[2 * i] = uint8_t(v & 0xFF);
    pcm[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
  }
  return pcm;
}

double oursSound(const EncoderExports& e, const SoundCase& c, const std::vector<uint8_t>& pcm,
                 const std::string& out) {
  // A shorter case uses the start of the shared buffer: 60 s is 10584000 bytes.
  const size_t length = size_t(kSoundRate) * size_t(c.seconds) * 4;
  const auto start = std::chrono::steady_clock::now();
  e.encoderInit(out.c_str());
  // The six leading zeros are the picture's fields, so this recording is sound alone; the source
  // format comes next, then the destination with the compressor under test.
  e.encoderSetParams(0, 0, 0, 0, 0, 0, 2, kSoundRate, 16, fourcc("NONE"), 2, kSoundRate, 16, fourcc(c.code));
  e.encoderSoundDestination(2, kSoundRate, 16);
  int32_t block = 0, bytes = 0;
  e.encoderStart(&block, kSoundBlockBytes, 1);
  // Only whole blocks are sent. With blocks of 16384 bytes, 600 s gives 6459 of them, and the last
  // 15744 bytes, under a tenth of a second, are left out.
  for (size_t at = 0; at + size_t(block) <= length; at += size_t(block))
    e.encoderAudio(pcm.data() + at, 0, &bytes);
  e.encoderStop(1);
  e.encoderRelease();
  return seconds(start);
}

double theirsSound(const SoundCase& c, const std::string& raw, const std::string& out) {
  // Placed before -i, -t limits how much is read, so the 600 s file also serves the 60 s cases.
  const std::string command = "ffmpeg -v error -y -threads 1 -f s16le -ar " + std::to_string(kSoundRate) +
                              " -ac 2 -t " + std::to_string(c.seconds) + " -i '" + raw + "' -c:a " + c.ffmpegCodec +
                              " -threads 1 '" + out + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The three values of kRounds give index 1, the middle one; an even count would give the upper
  // of the two middle values. The vector must not be empty.
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // One thread on both sides: the library's codecs follow QTPLUGIN_THREADS.
  setenv("QTPLUGIN_THREADS", "1", 1);
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  PluginLibrary plugin(argc > 2 ? argv[2] : QTPLUGIN_LIBRARY_PATH);
  if (!plugin.loaded()) {
    std::fprintf(stderr, "encode_benchmark: %s\n", plugin.error().c_str());
    return 1;
  }
  EncoderExports e;
  if (!resolveEncoderExports(plugin, e).empty()) {
    std::fprintf(stderr, "encode_benchmark: the library does not export%s\n", plugin.missing().c_str());
    return 1;
  }

  std::printf("| codec | size | frames | qtplugin fps | ffmpeg fps | ratio |\n|---|---|---|---|---|---|\n");
  for (const Case& c : kCases) {
    const auto frames = makeFrames(c.width, c.height, c.frames);
    const std::string raw = folder + "/bench_input.yuv";
    if (FILE* file = std::fopen(raw.c_str(), "wb")) {
      for (const auto& f : frames) std::fwrite(f.data(), 1, f.size(), file);
      std::fclose(file);
    }
    std::vector<double> mine, ffmpeg;
    for (int round = 0; round < kRounds; ++round) {
      mine.push_back(ours(e, c, frames, folder + "/bench_ours.mov"));
      ffmpeg.push_back(theirs(c, raw, folder + "/bench_ffmpeg.mov"));
    }
    // Frames over median seconds: 60 frames in 0.5 s is 120 fps. A ratio above 1 means the library
    // is faster.
    const double oursFps = c.frames / median(mine), theirFps = c.frames / median(ffmpeg);
    std::printf("| '%s' | %dx%d | %d | %.1f | %.1f | %.2f |\n", c.code, c.width, c.height, c.frames, oursFps, theirFps,
                oursFps / theirFps);
    // Shows the finished row at once even when the output goes to a pipe or file, where it would
    // otherwise be buffered.
    std::fflush(stdout);
  }

  std::printf("\n| sound | length | qtplugin × real time | ffmpeg × real time | ratio |\n|---|---|---|---|---|\n");
  const std::vector<uint8_t> pcm = makeSound();
  const std::string raw = folder + "/bench_sound.raw";
  if (FILE* file = std::fopen(raw.c_str(), "wb")) {
    std::fwrite(pcm.data(), 1, pcm.size(), file);
    std::fclose(file);
  }
  for (const SoundCase& c : kSoundCases) {
    std::vector<double> mine, ffmpeg;
    for (int round = 0; round < kRounds; ++round) {
      mine.push_back(oursSound(e, c, pcm, folder + "/bench_ours.mov"));
      ffmpeg.push_back(theirsSound(c, raw, folder + "/bench_ffmpeg.mov"));
    }
    // Seconds of sound over seconds spent: 600 s encoded in 2 s is 300 times real time.
    const double oursSpeed = c.seconds / median(mine), theirSpeed = c.seconds / median(ffmpeg);
    std::printf("| %s | %d s stereo 44.1 kHz | %.0f | %.0f | %.2f |\n", c.label, c.seconds, oursSpeed, theirSpeed,
                oursSpeed / theirSpeed);
    std::fflush(stdout);
  }
  std::remove(raw.c_str());
  return 0;
}
