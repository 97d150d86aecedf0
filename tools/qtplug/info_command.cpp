// qtplug info: the attributes that the decoder family's GetAttr reports.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/qtplug/attributes.h"
#include "tools/qtplug/commands.h"

namespace {

template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

nlohmann::ordered_json toJson(const std::string& path, const Attributes& a) {
  return {{"file", path},
          {"width", a.width},
          {"height", a.height},
          {"frameRate", a.frameRate},
          {"videoTrack", orNull(a.videoTrack)},
          {"videoCodec", orNull(a.videoCodec)},
          {"videoSeconds", orNull(a.videoSeconds)},
          {"audioTrack", orNull(a.audioTrack)},
          {"audioCodec", orNull(a.audioCodec)},
          {"channels", orNull(a.channels)},
          {"sampleRate", orNull(a.sampleRate)},
          {"bitsPerSample", orNull(a.bitsPerSample)},
          {"audioSeconds", orNull(a.audioSeconds)}};
}

std::string dumped(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One "key: value" line per attribute reported, in the JSON's order and with
// its keys. Strings are escaped as in the JSON, without their quotes, so that
// a name from the file cannot break a line or forge another.
void printText(const nlohmann::ordered_json& report) {
  for (const auto& [key, value] : report.items()) {
    if (value.is_null()) continue;
    std::string text = dumped(value);
    if (value.is_string()) text = text.substr(1, text.size() - 2);
    std::printf("%s: %s\n", key.c_str(), text.c_str());
  }
}

}  // namespace

int runInfo(const PluginExports& plugin, const InfoOptions& options) {
  // The library prints its own message when opening fails.
  if (plugin.codecInit(options.path.c_str()) != 0) {
    plugin.codecRelease();
    return 1;
  }
  Attributes attributes;
  const bool reported = queryAttributes(plugin, attributes);
  plugin.codecRelease();
  if (!reported) {
    std::fprintf(stderr, "qtplug: the attributes of %s cannot be read\n", options.path.c_str());
    return 1;
  }
  const nlohmann::ordered_json report = toJson(options.path, attributes);
  if (options.json)
    std::printf("%s\n", report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
  else
    printText(report);
  return 0;
}
