// SPDX-License-Identifier: LGPL-2.1-or-later
// reload_host LIBRARY MOVIE OUT CYCLES [abandon|exit|read]: a host that
// unloads the plug-in between movies. Each cycle loads LIBRARY (dlopen, or
// LoadLibraryA on Windows), reads MOVIE to the end with both reader families,
// writes a small movie OUT with video and sound through the encoder, releases
// every family and unloads the library, which must then be gone from the
// process. With "abandon", each cycle instead leaves both readers and the
// encoder in the middle of their passes and unloads the library without
// stopping or releasing anything, so that the library's own clean-up at
// unload ends them. Every cycle must give the first cycle's answers. Prints
// "CYCLES cycles" and exits 0, or names the first cycle that differed and
// exits 1 (2 when the library cannot be loaded or lacks an export).
// "exit" leaves the passes as "abandon" does and then ends the process with
// the library loaded, so that the library's clean-up at the process's exit
// ends them; "read" only reads MOVIE (such a written movie) with the decoder
// family.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tools/plugin_loader/plugin_exports.h"

namespace {

// What one reader family reported and delivered, as text: to the end and
// stopped, or for a few requests only, leaving the pass running.
std::string readMovie(const PluginExports& e, const char* movie, bool decoder, bool toTheEnd = true) {
  int16_t audioTrack = -7, videoTrack = -7;
  int32_t width = -7, height = -7, channels = -7, rate = -7, bits = -7;
  double frameRate = -7, audioSeconds = -7, videoSeconds = -7;
  char videoName[QTPLUGIN_CODEC_NAME_SIZE] = "", audioName[QTPLUGIN_CODEC_NAME_SIZE] = "";
  char* names[2] = {videoName, audioName};
  const int32_t opened = decoder ? e.codecInit(movie) : e.playInit(movie);
  const int32_t queried =
      decoder ? e.codecGetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &rate, &bits, names,
                               &audioSeconds, &videoSeconds)
              : e.playGetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &rate, &bits,
                              &audioSeconds, &videoSeconds);
  const int32_t started = decoder ? e.codecStart() : e.playStart(QTPLUGIN_STREAM_BOTH);
  std::vector<uint8_t> buffer(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
  const int32_t bothEnded = decoder ? 1 : QTPLUGIN_STREAM_BOTH;
  int deliveries = 0, result = 0;
  long long bytes = 0;
  const int requests = toTheEnd ? 1000 : 3;
  for (int i = 0; i < requests && result != bothEnded; ++i) {
    uint8_t* data = buffer.data();
    int32_t size = 0, track = 0;
    uint64_t start = 0, end = 0;
    result = (decoder ? e.codecDecode : e.playDecode)(&data, &size, &track, &start, &end, QTPLUGIN_STREAM_ANY);
    if (track != 0) {
      ++deliveries;
      bytes += size;
    }
  }
  const int32_t stopped = !toTheEnd ? 1 : decoder ? e.codecStop() : e.playStop(QTPLUGIN_STREAM_BOTH);
  char text[640];
  std::snprintf(text, sizeof text,
                "init %d GetAttr %d: %d %d %dx%d %.17g %d %d %d %.17g %.17g %s %s start %d deliveries %d bytes %lld "
                "ended %d stop %d",
                opened, queried, audioTrack, videoTrack, width, height, frameRate, channels, rate, bits, audioSeconds,
                videoSeconds, videoName, audioName, started, deliveries, bytes, result == bothEnded, stopped);
  return text;
}

// Writes a small movie of `frames` 32 x 24 frames and as many blocks of sound,
// leaving the encoder started.
std::string startWriting(const PluginExports& e, const char* out, int frames) {
  constexpr int kWidth = 32, kHeight = 24;
  std::string text = "init " + std::to_string(e.encoderInit(out));
  e.encoderSetParams(kWidth, kHeight, 1, 25, QTPLUGIN_FOURCC('y', '4', '2', '0'), QTPLUGIN_FOURCC('j', 'p', 'e', 'g'),
                     1, 8000, 16, QTPLUGIN_FOURCC('N', 'O', 'N', 'E'), 1, 8000, 16,
                     QTPLUGIN_FOURCC('t', 'w', 'o', 's'));
  e.encoderSoundDestination(1, 8000, 16);
  int32_t block = 0;
  text += " start " + std::to_string(e.encoderStart(&block, 640, QTPLUGIN_VIDEO_PATH_DIRECT));
  std::vector<uint8_t> frame(QTPLUGIN_FRAME_BYTES(kWidth, kHeight));
  std::vector<uint8_t> sound(size_t(block > 0 && block <= 65536 ? block : 0));
  for (int i = 0; i < frames; ++i) {
    for (size_t j = 0; j < frame.size(); ++j) frame[j] = uint8_t(j * 7 + size_t(i) * 13);
    for (size_t j = 0; j < sound.size(); ++j) sound[j] = uint8_t(j * 3 + size_t(i));
    int32_t bytes = 0;
    text += " video " + std::to_string(e.encoderVideo(frame.data(), 0, &bytes, QTPLUGIN_VIDEO_PATH_DIRECT));
    if (!sound.empty()) text += " audio " + std::to_string(e.encoderAudio(sound.data(), 0, &bytes));
  }
  return text;
}

// Writes a small movie: five frames and five blocks of sound.
std::string writeMovie(const PluginExports& e, const char* out) {
  std::string text = startWriting(e, out, 5);
  text += " stop " + std::to_string(e.encoderStop(QTPLUGIN_VIDEO_PATH_DIRECT));
  text += " ftell " + std::to_string(e.encoderTell());
  text += " release " + std::to_string(e.encoderRelease());
  return text;
}

// What the decoder family reads of a movie the encoder wrote.
std::string readWritten(const PluginExports& e, const char* movie) {
  return "written: " + readMovie(e, movie, true) + " release " + std::to_string(e.codecRelease());
}

// Loads the library, hands its exports to `use`, then unloads it; false, after
// saying why, when it cannot be loaded or lacks an export.
template <typename Use>
bool withPlugin(const std::string& library, Use use) {
  PluginLibrary plugin(library, PluginLibrary::Unloading::unmaps);
  if (!plugin.loaded()) {
    std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), plugin.error().c_str());
    return false;
  }
  PluginExports e;
  if (!resolvePluginExports(plugin, e).empty()) {
    std::fprintf(stderr, "missing exports:%s\n", plugin.missing().c_str());
    return false;
  }
  use(e);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[5] : "";
  const bool abandon = mode == "abandon" || mode == "exit";
  if (argc != 5 && !abandon && mode != "read") {
    std::fprintf(stderr, "usage: reload_host LIBRARY MOVIE OUT CYCLES [abandon|exit|read]\n");
    return 2;
  }
  const std::string library = argv[1];
  const char* movie = argv[2];
  const char* out = argv[3];
  const int cycles = std::atoi(argv[4]);
  if (mode == "read")
    return withPlugin(library, [&](const PluginExports& e) { std::printf("%s\n", readWritten(e, movie).c_str()); })
               ? 0
               : 2;
  std::string first;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    std::string answers;
    const bool ran = withPlugin(library, [&](const PluginExports& e) {
      // Both readers hold their movies while the encoder writes.
      const std::string decoder = readMovie(e, movie, true, !abandon);
      const std::string player = readMovie(e, movie, false, !abandon);
      if (abandon) {
        answers = decoder + "\n" + player + "\n" + startWriting(e, out, 2) + "\nabandoned";
        if (mode == "exit") {
          std::printf("%s\nexiting\n", answers.c_str());
          std::fflush(stdout);
          std::exit(0);
        }
      } else {
        const std::string writer = writeMovie(e, out);
        answers = decoder + "\n" + player + "\n" + writer + "\nrelease " + std::to_string(e.playRelease()) + " " +
                  std::to_string(e.codecRelease());
      }
    });
    // The unload finished the abandoned movie as a release would have.
    if (ran && abandon)
      withPlugin(library, [&](const PluginExports& e) {
        answers += "\n" + readWritten(e, out);
      });
    if (!ran) return 2;
    if (PluginLibrary::isMapped(library)) {
      std::printf("cycle %d: the library is still loaded after unloading it\n", cycle);
      return 1;
    }
    if (cycle == 1) {
      first = answers;
      std::printf("%s\n", first.c_str());
    } else if (answers != first) {
      std::printf("cycle %d differs:\n%s\n", cycle, answers.c_str());
      return 1;
    }
  }
  std::printf("%d cycles\n", cycles);
  return 0;
}
