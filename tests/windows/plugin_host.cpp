// plugin_host LIBRARY [PATH | --null]...: a host of the plug-in, as small as a
// real one. It loads LIBRARY at run time (LoadLibraryA and GetProcAddress on
// Windows), reads each movie with both reader families, and writes one line
// for every call with its result and outputs, so that two builds can be
// compared line by line. --null passes a null path. Its own lines bypass the
// C runtime's buffer, so the library's messages appear where they were
// printed only if the library flushed them. The 32-bit Windows build calls
// the exports with a stack aligned to 4 bytes only (misaligned_call.h).
//
// Exit status: 0 once every movie was read (whatever the calls returned), 2
// when the library cannot be loaded, 3 when it lacks an export.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tests/windows/host_output.h"
#include "tests/windows/misaligned_call.h"
#include "tools/plugin_loader/plugin_library.h"

namespace {

struct Exports {
  decltype(&QT_CODEC_init) codecInit = nullptr;
  decltype(&QT_CODEC_GetAttr) codecGetAttr = nullptr;
  decltype(&QT_CODEC_release) codecRelease = nullptr;
  decltype(&QT_Play_init) playInit = nullptr;
  decltype(&QT_Play_GetAttr) playGetAttr = nullptr;
  decltype(&QT_Play_release) playRelease = nullptr;
};

// Finds every export; the names of those missing, or empty.
std::string resolve(PluginLibrary& library, Exports& e) {
  library.resolve(e.codecInit, "QT_CODEC_init");
  library.resolve(e.codecGetAttr, "QT_CODEC_GetAttr");
  library.resolve(e.codecRelease, "QT_CODEC_release");
  library.resolve(e.playInit, "QT_Play_init");
  library.resolve(e.playGetAttr, "QT_Play_GetAttr");
  library.resolve(e.playRelease, "QT_Play_release");
  return library.missing();
}

constexpr int kUnset = -7;  // what the outputs hold before GetAttr

struct Attributes {
  int16_t audioTrack = kUnset, videoTrack = kUnset;
  int32_t width = kUnset, height = kUnset, channels = kUnset, sampleRate = kUnset, bitsPerSample = kUnset;
  double frameRate = kUnset, audioSeconds = kUnset, videoSeconds = kUnset;
  char videoCodec[QTPLUGIN_CODEC_NAME_SIZE] = "(unset)";
  char audioCodec[QTPLUGIN_CODEC_NAME_SIZE] = "(unset)";
};

// The shortest text that reads back as the same double, the same on every platform.
std::string number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A name as it stands in the buffer, with bytes outside printable ASCII as \xHH.
std::string quoted(const char (&name)[QTPLUGIN_CODEC_NAME_SIZE]) {
  std::string text = "\"";
  for (size_t i = 0; i < QTPLUGIN_CODEC_NAME_SIZE && name[i] != '\0'; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      text += char(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

std::string describe(const Attributes& a, bool withNames) {
  std::string text = " audioTrack=" + std::to_string(a.audioTrack) + " videoTrack=" + std::to_string(a.videoTrack) +
                     " width=" + std::to_string(a.width) + " height=" + std::to_string(a.height) +
                     " frameRate=" + number(a.frameRate) + " channels=" + std::to_string(a.channels) +
                     " sampleRate=" + std::to_string(a.sampleRate) +
                     " bitsPerSample=" + std::to_string(a.bitsPerSample) +
                     " audioSeconds=" + number(a.audioSeconds) + " videoSeconds=" + number(a.videoSeconds);
  if (withNames)
    text += " videoCodec=" + quoted(a.videoCodec) + " audioCodec=" + quoted(a.audioCodec);
  return text;
}

void report(const std::string& call, int32_t result, const std::string& outputs = "") {
  writeUnbuffered(call + " " + std::to_string(result) + outputs + "\n");
}

// One reader family's calls, in a host's order.
struct ReaderFamily {
  std::string prefix;
  std::function<int32_t(const char*)> init;
  std::function<int32_t(Attributes&)> getAttr;
  bool hasNames;
  std::function<int32_t()> release;
};

std::vector<ReaderFamily> readerFamilies(const Exports& e) {
  return {
      {"QT_CODEC", [&e](const char* path) { return callExport(e.codecInit, path); },
       [&e](Attributes& a) {
         char* names[2] = {a.videoCodec, a.audioCodec};
         return callExport(e.codecGetAttr, &a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                           &a.channels, &a.sampleRate, &a.bitsPerSample, names, &a.audioSeconds, &a.videoSeconds);
       },
       true, [&e] { return callExport(e.codecRelease); }},
      {"QT_Play", [&e](const char* path) { return callExport(e.playInit, path); },
       [&e](Attributes& a) {
         return callExport(e.playGetAttr, &a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                           &a.channels, &a.sampleRate, &a.bitsPerSample, &a.audioSeconds, &a.videoSeconds);
       },
       false, [&e] { return callExport(e.playRelease); }},
  };
}

// GetAttr is called after a failed init too: it must fail and write nothing.
void readMovie(const ReaderFamily& family, const char* path) {
  report(family.prefix + "_init", family.init(path));
  Attributes attributes;
  const int32_t result = family.getAttr(attributes);
  report(family.prefix + "_GetAttr", result, describe(attributes, family.hasNames));
  report(family.prefix + "_release", family.release());
}

// The file's name without its folder, the same on every platform.
std::string label(const char* path) {
  if (!path)
    return "(null)";
  const std::string text = path;
  const size_t slash = text.find_last_of("/\\");
  return text.empty() ? "(empty)" : text.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plugin_host LIBRARY [PATH | --null]...\n");
    return 2;
  }
  PluginLibrary library(argv[1]);
  if (!library.loaded()) {
    writeUnbuffered("cannot load " + std::string(argv[1]) + ": " + library.error() + "\n");
    return 2;
  }
  Exports exports;
  const std::string missing = resolve(library, exports);
  if (!missing.empty()) {
    writeUnbuffered("the library lacks" + missing + "\n");
    return 3;
  }
  const std::vector<ReaderFamily> families = readerFamilies(exports);
  for (int i = 2; i < argc; ++i) {
    const char* path = std::strcmp(argv[i], "--null") == 0 ? nullptr : argv[i];
    writeUnbuffered("file " + label(path) + "\n");
    for (const ReaderFamily& family : families)
      readMovie(family, path);
  }
  return 0;
}
