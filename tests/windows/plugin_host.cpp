// SPDX-License-Identifier: LGPL-2.1-or-later
// plugin_host LIBRARY [--decode] [PATH | --null]...: a host of the plug-in, as
// small as a real one. It loads LIBRARY at run time (LoadLibraryA and
// GetProcAddress on Windows), reads each movie with both reader families, and
// writes one line for every call with its result and outputs, so that two
// builds can be compared line by line. With --decode each family also runs a
// whole decode pass, one line for each delivery with a checksum of its bytes.
// plugin_host LIBRARY --encode CODE PATH OUT [SOUND [FRAMES]] writes a small
// movie OUT from frames it makes itself (6, or FRAMES), compressed by CODE
// ("jpeg", "raw ", ...) on path PATH (1 direct, 2 sequence), with a sound
// track in the format SOUND ("twos", "ima4", ...) from PCM it makes too. --null passes a null path. Its own lines bypass the
// C runtime's buffer, so the library's messages appear where they were
// printed only if the library flushed them. The 32-bit Windows build calls
// the exports with a stack aligned to 4 bytes only (misaligned_call.h).
//
// Exit status: 0 once every movie was read (whatever the calls returned), 2
// when the library cannot be loaded, 3 when it lacks an export.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qtplugin.h"
#include "tests/windows/host_output.h"
#include "tests/windows/misaligned_call.h"
#include "tools/plugin_loader/plugin_exports.h"

namespace {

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

using DecodeCall = std::function<int32_t(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t)>;

// One reader family's calls, in a host's order.
struct ReaderFamily {
  std::string prefix;
  std::function<int32_t(const char*)> init;
  std::function<int32_t(Attributes&)> getAttr;
  bool hasNames;
  std::function<int32_t()> start;
  DecodeCall decode;
  int32_t bothEnded;  // the decode result that ends a pass
  std::function<int32_t()> stop;
  std::function<int32_t()> release;
};

std::vector<ReaderFamily> readerFamilies(const PluginExports& e) {
  return {
      {"QT_CODEC", [&e](const char* path) { return callExport(e.codecInit, path); },
       [&e](Attributes& a) {
         char* names[2] = {a.videoCodec, a.audioCodec};
         return callExport(e.codecGetAttr, &a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                           &a.channels, &a.sampleRate, &a.bitsPerSample, names, &a.audioSeconds, &a.videoSeconds);
       },
       true, [&e] { return callExport(e.codecStart); },
       [&e](uint8_t** b, int32_t* n, int32_t* t, uint64_t* s, uint64_t* x, int32_t r) {
         return callExport(e.codecDecode, b, n, t, s, x, r);
       },
       1, [&e] { return callExport(e.codecStop); }, [&e] { return callExport(e.codecRelease); }},
      {"QT_Play", [&e](const char* path) { return callExport(e.playInit, path); },
       [&e](Attributes& a) {
         return callExport(e.playGetAttr, &a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                           &a.channels, &a.sampleRate, &a.bitsPerSample, &a.audioSeconds, &a.videoSeconds);
       },
       false, [&e] { return callExport(e.playStart, int32_t(QTPLUGIN_STREAM_VIDEO | QTPLUGIN_STREAM_AUDIO)); },
       [&e](uint8_t** b, int32_t* n, int32_t* t, uint64_t* s, uint64_t* x, int32_t r) {
         return callExport(e.playDecode, b, n, t, s, x, r);
       },
       17, [&e] { return callExport(e.playStop, int32_t(QTPLUGIN_STREAM_VIDEO | QTPLUGIN_STREAM_AUDIO)); },
       [&e] { return callExport(e.playRelease); }},
  };
}

// FNV-1a over the delivered bytes: enough to tell two builds' deliveries apart.
uint64_t checksum(const uint8_t* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3u;
  return hash;
}

// A whole pass with the library choosing the stream: a line for each request
// that delivered something, and for the one that ended the pass.
void decodePass(const ReaderFamily& family, const Attributes& attributes) {
  const size_t frameBytes = size_t(std::max(QTPLUGIN_FRAME_BYTES(attributes.width, attributes.height), 0));
  std::vector<uint8_t> memory(std::max<size_t>(frameBytes, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT));
  uint8_t* buffer = memory.data();
  constexpr int kMaxRequests = 100000;
  for (int request = 0; request < kMaxRequests; ++request) {
    int32_t size = 0, track = 0;
    uint64_t start = 0, end = 0;
    const int32_t result = family.decode(&buffer, &size, &track, &start, &end, QTPLUGIN_STREAM_ANY);
    const bool delivered = track > 0 && size > 0 && size_t(size) <= memory.size();
    if (delivered || result == family.bothEnded || result < 0) {
      char sum[17];
      std::snprintf(sum, sizeof sum, "%016llx", delivered ? (unsigned long long)checksum(buffer, size_t(size)) : 0ull);
      report(family.prefix + "_decode", result,
             " track=" + std::to_string(track) + " size=" + std::to_string(delivered ? size : 0) +
                 " start=" + std::to_string(start) + " end=" + std::to_string(end) + " sum=" + sum);
    }
    if (result == family.bothEnded || result < 0) break;
  }
}

// GetAttr is called after a failed init too: it must fail and write nothing.
void readMovie(const ReaderFamily& family, const char* path, bool decode) {
  report(family.prefix + "_init", family.init(path));
  Attributes attributes;
  const int32_t result = family.getAttr(attributes);
  report(family.prefix + "_GetAttr", result, describe(attributes, family.hasNames));
  if (decode && result == 0) {
    const int32_t started = family.start();
    report(family.prefix + "_start", started);
    if (started == 0) decodePass(family, attributes);
    report(family.prefix + "_stop", family.stop());
  }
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

constexpr int32_t kFrameWidth = 64, kFrameHeight = 48, kFrames = 6;
constexpr int32_t kMaxFrames = 10000;

// A moving pattern in the host's 4:2:0 layout, the same on every platform.
std::vector<uint8_t> makeFrame(int index) {
  const size_t luma = size_t(kFrameWidth) * kFrameHeight, chroma = luma / 4;
  std::vector<uint8_t> frame(luma + 2 * chroma);
  for (size_t i = 0; i < luma; ++i) frame[i] = uint8_t(40 + (i % kFrameWidth + 2 * (i / kFrameWidth) + 5 * index) % 170);
  for (size_t i = 0; i < chroma; ++i) {
    frame[luma + i] = uint8_t(100 + (i + size_t(index)) % 50);
    frame[luma + chroma + i] = uint8_t(150 - (2 * i + size_t(index)) % 50);
  }
  return frame;
}

constexpr int32_t kSoundRate = 22050, kSoundChannels = 2;

// A frame's time of 16-bit stereo PCM, little-endian: two tones, the same on every platform.
std::vector<uint8_t> makeSound(int index, int32_t frames) {
  std::vector<uint8_t> block;
  for (int32_t f = 0; f < frames; ++f) {
    const int32_t t = index * frames + f;
    const int16_t left = int16_t(((t * 37) % 2000 - 1000) * 12), right = int16_t(((t * 53) % 1500 - 750) * 20);
    for (const int16_t v : {left, right}) {
      block.push_back(uint8_t(v & 0xFF));
      block.push_back(uint8_t((v >> 8) & 0xFF));
    }
  }
  return block;
}

// Writes a movie as a host does, one line per call.
void encodeMovie(const PluginExports& e, const char* code, int32_t path, const char* output, const char* sound,
                 int32_t frames) {
  report("QT_Encoder_init", callExport(e.encoderInit, output));
  const uint32_t codec = QTPLUGIN_FOURCC(code[0], code[1], code[2], code[3]);
  const uint32_t soundFormat = sound ? QTPLUGIN_FOURCC(sound[0], sound[1], sound[2], sound[3]) : 0;
  const int32_t rate = sound ? kSoundRate : 0;
  report("QT_Encoder_SetParams",
         callExport(e.encoderSetParams, kFrameWidth, kFrameHeight, int32_t(1), int32_t(25),
                    uint32_t(QTPLUGIN_FOURCC('y', '4', '2', '0')), codec, kSoundChannels, rate, int32_t(16),
                    uint32_t(QTPLUGIN_FOURCC('N', 'O', 'N', 'E')), kSoundChannels, rate, int32_t(16), soundFormat));
  if (sound) report("QT_Encoder_a_SetParamsDst", callExport(e.encoderSoundDestination, kSoundChannels, rate, int32_t(16)));
  int32_t block = 0;
  // A block of one frame's time, whatever length the library accepts.
  const int32_t started = callExport(e.encoderStart, &block, kSoundRate / 25 * kSoundChannels * 2, path);
  report("QT_Encoder_start", started, " block=" + std::to_string(block));
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> frame = makeFrame(i);
    int32_t bytes = 0;
    report("QT_Encoder_video", callExport(e.encoderVideo, frame.data(), int32_t(0), &bytes, path));
    if (!sound) continue;
    const std::vector<uint8_t> samples = makeSound(i, block / (kSoundChannels * 2));
    const int32_t added = callExport(e.encoderAudio, samples.data(), int32_t(0), &bytes);
    report("QT_Encoder_audio", added, " bytes=" + std::to_string(bytes));
  }
  report("QT_Encoder_stop", callExport(e.encoderStop, path));
  report("QT_Encoder_release", callExport(e.encoderRelease));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plugin_host LIBRARY [--decode] [PATH | --null]...\n");
    return 2;
  }
  PluginLibrary library(argv[1]);
  if (!library.loaded()) {
    writeUnbuffered("cannot load " + std::string(argv[1]) + ": " + library.error() + "\n");
    return 2;
  }
  PluginExports exports;
  const std::string missing = resolvePluginExports(library, exports);
  if (!missing.empty()) {
    writeUnbuffered("the library lacks" + missing + "\n");
    return 3;
  }
  if (argc >= 6 && argc <= 8 && std::strcmp(argv[2], "--encode") == 0 && std::strlen(argv[3]) == 4 &&
      (argc == 6 || std::strlen(argv[6]) == 4)) {
    const int32_t frames = argc == 8 ? int32_t(std::atoi(argv[7])) : kFrames;
    if (frames < 1 || frames > kMaxFrames) return 2;
    encodeMovie(exports, argv[3], int32_t(std::atoi(argv[4])), argv[5], argc >= 7 ? argv[6] : nullptr, frames);
    return 0;
  }
  const std::vector<ReaderFamily> families = readerFamilies(exports);
  const bool decode = argc > 2 && std::strcmp(argv[2], "--decode") == 0;
  for (int i = decode ? 3 : 2; i < argc; ++i) {
    const char* path = std::strcmp(argv[i], "--null") == 0 ? nullptr : argv[i];
    writeUnbuffered("file " + label(path) + "\n");
    for (const ReaderFamily& family : families)
      readMovie(family, path, decode);
  }
  return 0;
}
