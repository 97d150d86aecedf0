// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/support/probe.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace probe {

// Runs ffprobe through the shell and picks values out of its JSON. Failures travel as empty text
// or null JSON rather than as exceptions: a command that cannot start yields no text, which
// streams() turns into null. The exit status is not looked at.
std::string run(const std::string& command) {
  std::string text;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

nlohmann::json streams(const std::string& path) {
  // The final false makes malformed or empty output parse to a discarded value instead of
  // throwing; streamsIn then sees that it is no object.
  return streamsIn(
      nlohmann::json::parse(run("ffprobe -v error -show_streams -of json '" + path + "' 2>/dev/null"), nullptr, false));
}

nlohmann::json streamsIn(const nlohmann::json& probed) {
  if (!probed.is_object() || !probed.contains("streams") || probed["streams"].empty()) return nullptr;
  return probed["streams"];
}

nlohmann::json firstStream(const nlohmann::json& streams, const std::string& type) {
  for (const nlohmann::json& stream : streams)
    if (stream.value("codec_type", "") == type) return stream;
  return nullptr;
}

double number(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string text = value.get<std::string>();
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::stod(text);
  const double denominator = std::stod(text.substr(slash + 1));
  // "30000/1001" gives about 29.97, while "0/0" gives 0 instead of a division by zero.
  return denominator == 0 ? 0 : std::stod(text.substr(0, slash)) / denominator;
}

int rotation(const nlohmann::json& stream) {
  for (const nlohmann::json& data : stream.value("side_data_list", nlohmann::json::array()))
    if (data.contains("rotation")) return data["rotation"].get<int>();
  return 0;
}

std::string testName(const std::string& file) {
  std::string name = file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

}  // namespace probe
