// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug info: the attributes that the decoder family's GetAttr reports.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qtplug/attributes.h"
#include "tools/qtplug/commands.h"
#include "tools/qtplug/movie_atoms.h"
#include "tools/qtplug/open_failure.h"

namespace {

struct InfoOptions {
  std::string path;
  bool json = false;
};

void addArguments(CLI::App& command, InfoOptions& options) {
  command.add_option("file", options.path, "the movie file")->required();
  command.add_flag("--json", options.json, "print JSON instead of text");
}

template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// The four-character code of the track numbered `track`, as qtplug reads it
// from the file; null without such a track.
nlohmann::ordered_json formatOf(const std::vector<TrackFormat>& tracks, const std::optional<int16_t>& track) {
  for (const TrackFormat& t : tracks)
    if (track && t.number == *track) return t.format;
  return nullptr;
}

nlohmann::ordered_json toJson(const std::string& path, const Attributes& a, const std::vector<TrackFormat>& tracks) {
  nlohmann::ordered_json everyTrack = nlohmann::ordered_json::array();
  for (const TrackFormat& t : tracks) everyTrack.push_back({{"track", t.number}, {"handler", t.handler}, {"format", t.format}});
  return {{"file", path},
          {"width", a.width},
          {"height", a.height},
          {"frameRate", a.frameRate},
          {"videoTrack", orNull(a.videoTrack)},
          {"videoCodec", orNull(a.videoCodec)},
          {"videoFormat", formatOf(tracks, a.videoTrack)},
          {"videoSeconds", orNull(a.videoSeconds)},
          {"audioTrack", orNull(a.audioTrack)},
          {"audioCodec", orNull(a.audioCodec)},
          {"audioFormat", formatOf(tracks, a.audioTrack)},
          {"channels", orNull(a.channels)},
          {"sampleRate", orNull(a.sampleRate)},
          {"bitsPerSample", orNull(a.bitsPerSample)},
          {"audioSeconds", orNull(a.audioSeconds)},
          {"tracks", everyTrack}};
}

std::string dumped(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// JSON escapes the C0 controls only: DEL and the C1 controls (U+0080 to
// U+009F, two bytes in UTF-8) move a terminal as much.
std::string withEveryControlEscaped(const std::string& text) {
  std::string escaped;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    char code[8];
    if (c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      std::snprintf(code, sizeof code, "\\u%04x", c == 0x7F ? 0x7F : next);
      escaped += code;
      i += c == 0x7F ? 0 : 1;
    } else {
      escaped.push_back(char(c));
    }
  }
  return escaped;
}

// A value as the text shows it: as in the JSON, strings without their
// quotes, and DEL and the C1 controls escaped too.
std::string textOf(const nlohmann::ordered_json& value) {
  std::string text = withEveryControlEscaped(dumped(value));
  return value.is_string() ? text.substr(1, text.size() - 2) : text;
}

// One "key: value" line per attribute reported, in the JSON's order and with
// its keys, then "track N: handler format" for each track; escaped so that a
// name from the file cannot break a line, forge another or drive the terminal.
void printText(const nlohmann::ordered_json& report) {
  for (const auto& [key, value] : report.items()) {
    if (value.is_null() || value.is_array()) continue;
    std::printf("%s: %s\n", key.c_str(), textOf(value).c_str());
  }
  for (const auto& track : report["tracks"])
    std::printf("track %d: %s %s\n", track["track"].get<int>(), textOf(track["handler"]).c_str(),
                textOf(track["format"]).c_str());
}

int runInfo(const PluginExports& plugin, const InfoOptions& options, Overwrite) {
  if (!openMovie(options.path, [&] { return plugin.codecInit(options.path.c_str()); })) {
    plugin.codecRelease();
    return 1;
  }
  Attributes attributes;
  const bool reported = queryAttributes(plugin, attributes);
  plugin.codecRelease();
  if (!reported) {
    std::fprintf(stderr, "%s: the library cannot report its attributes\n", options.path.c_str());
    return 1;
  }
  const nlohmann::ordered_json report = toJson(options.path, attributes, trackFormats(options.path));
  if (options.json)
    std::printf("%s\n", report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  else
    printText(report);
  return 0;
}

}  // namespace

Subcommand addInfoCommand(CLI::App& app) {
  return subcommand(app, "info", "print a movie's attributes", addArguments, runInfo);
}
