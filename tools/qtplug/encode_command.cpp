// qtplug encode: a Y4M file into a movie, through the encoder family.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qtplug/commands.h"
#include "tools/qtplug/progress_bar.h"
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

constexpr int32_t kDirectPath = 1;
constexpr int32_t kSequencePath = 2;
constexpr uint32_t kPlanar420 = QTPLUGIN_FOURCC('y', '4', '2', '0');

// The host's video numbers and what the library calls them.
struct HostCodec {
  int32_t number;
  const char* name;
};
constexpr HostCodec kVideoCodecs[] = {
    {4, "H.261"},       {5, "H.263"},           {12, "Motion JPEG A"}, {13, "Motion JPEG B"},
    {14, "Photo JPEG"}, {17, "uncompressed RGB"}, {26, "Sorenson Video"}, {27, "Sorenson Video 3"},
    {54, "Cinepak"},    {1001, "MPEG-4 video"},
};

std::string fourccText(uint32_t code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// A four-character code from its text; shorter texts end in spaces ("raw").
bool parseFourcc(const std::string& text, uint32_t& code) {
  if (text.empty() || text.size() > 4) return false;
  const std::string padded = text + std::string(4 - text.size(), ' ');
  code = QTPLUGIN_FOURCC(padded[0], padded[1], padded[2], padded[3]);
  return true;
}

// The host number of a codec given by number or by its code; false when the table has neither.
bool findCodec(const PluginExports& plugin, const std::string& text, int32_t& number) {
  char* end = nullptr;
  const long asNumber = std::strtol(text.c_str(), &end, 10);
  uint32_t code = 0;
  const bool isNumber = !text.empty() && *end == '\0';
  if (!isNumber && !parseFourcc(text, code)) return false;
  for (const HostCodec& codec : kVideoCodecs) {
    if (isNumber ? codec.number == asNumber : plugin.encoderVideoFormat(codec.number) == code) {
      number = codec.number;
      return true;
    }
  }
  return false;
}

// Standard output goes nowhere while `call` runs: the library's messages of a trial are not for the user.
template <class Call>
int32_t quietly(Call call) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::fopen(
#ifdef _WIN32
      "NUL",
#else
      "/dev/null",
#endif
      "w");
  if (sink) dup2(fileno(sink), 1);
  const int32_t result = call();
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, 1);
    close(saved);
  }
  if (sink) std::fclose(sink);
  return result;
}

// Whether the library starts a video track of the codec: one trial movie, removed again.
bool writesHere(const PluginExports& plugin, uint32_t code, const std::string& trialPath) {
  const int32_t started = quietly([&] {
    if (plugin.encoderInit(trialPath.c_str()) != 0) return -1;
    plugin.encoderVideoSize(176, 144);
    plugin.encoderVideoTiming(1, 25, kPlanar420, code);
    int32_t block = 0;
    const int32_t result = plugin.encoderStart(&block, 0, kDirectPath);
    if (result == 0) plugin.encoderStop(kDirectPath);
    plugin.encoderRelease();
    return result;
  });
  std::remove(trialPath.c_str());
  return started == 0;
}

int listCodecs(const PluginExports& plugin, const std::string& output) {
  const std::string trial = (output.empty() ? std::string("qtplug-trial") : output) + ".trial.mov";
  std::printf("%-6s %-6s %-18s %s\n", "number", "code", "compressor", "writes here");
  for (const HostCodec& codec : kVideoCodecs) {
    const uint32_t code = plugin.encoderVideoFormat(codec.number);
    std::printf("%-6d %-6s %-18s %s\n", codec.number, ("'" + fourccText(code) + "'").c_str(), codec.name,
                writesHere(plugin, code, trial) ? "yes" : "no");
  }
  return 0;
}

// Time scale and frame duration from a frame rate: both must fit 32 bits.
void timingFor(int64_t numerator, int64_t denominator, int32_t& timeScale, int32_t& frameDuration) {
  while (numerator > INT32_MAX || denominator > INT32_MAX) {
    numerator /= 2;
    denominator /= 2;
  }
  timeScale = int32_t(numerator > 0 ? numerator : 25);
  frameDuration = int32_t(denominator > 0 ? denominator : 1);
}

}  // namespace

int runEncode(const PluginExports& plugin, const EncodeOptions& options) {
  if (options.listCodecs) return listCodecs(plugin, options.output);
  if (options.input.empty() || options.output.empty()) {
    std::fprintf(stderr, "qtplug encode: give IN.y4m and OUT.mov\n");
    return 2;
  }
  int32_t codecNumber = 0;
  if (!findCodec(plugin, options.codec, codecNumber)) {
    std::fprintf(stderr, "qtplug encode: unknown codec '%s' (see --list-codecs)\n", options.codec.c_str());
    return 2;
  }
  Y4mReader input(options.input);
  if (!input.error().empty()) {
    std::fprintf(stderr, "qtplug encode: %s\n", input.error().c_str());
    return 1;
  }
  const int32_t path = options.path == "direct" ? kDirectPath : kSequencePath;
  int32_t timeScale = 0, frameDuration = 0;
  timingFor(input.rateNumerator(), input.rateDenominator(), timeScale, frameDuration);

  if (plugin.encoderInit(options.output.c_str()) != 0) {
    plugin.encoderRelease();
    return 1;
  }
  plugin.encoderVideoSize(input.width(), input.height());
  plugin.encoderVideoTiming(frameDuration, timeScale, kPlanar420, plugin.encoderVideoFormat(codecNumber));
  int32_t block = 0;
  int status = 0;
  if (plugin.encoderStart(&block, 0, path) != 0) {
    status = 1;
  } else {
    ProgressBar progress(input.frameCount());
    std::vector<uint8_t> frame;
    int64_t frames = 0;
    while (status == 0 && input.next(frame)) {
      int32_t bytes = 0;
      if (plugin.encoderVideo(frame.data(), 0, &bytes, path) != 0) status = 1;
      progress.update(++frames);
    }
    if (!input.error().empty()) {
      std::fprintf(stderr, "qtplug encode: %s\n", input.error().c_str());
      status = 1;
    }
    if (plugin.encoderStop(path) != 0) status = 1;
  }
  if (plugin.encoderRelease() != 0) status = 1;
  return status;
}
