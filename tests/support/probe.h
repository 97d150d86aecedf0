// SPDX-License-Identifier: LGPL-2.1-or-later
// What ffprobe says of a movie, run at test time.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace probe {

// The streams of `path` as `ffprobe -show_streams -of json` gives them; null
// when ffprobe cannot read the file.
nlohmann::json streams(const std::string& path);
// The streams in ffprobe's JSON output (or a stored copy of it); null when it has none.
nlohmann::json streamsIn(const nlohmann::json& probed);
// The first stream of a type ("video", "audio"); null when there is none.
nlohmann::json firstStream(const nlohmann::json& streams, const std::string& type);
// A number that ffprobe may print as a string ("44100", "1.000000", "30000/1001").
double number(const nlohmann::json& value);
// The rotation of a video stream in degrees, 0 without one.
int rotation(const nlohmann::json& stream);

// A test name made from a file name: its letters and digits, '_' for the rest.
std::string testName(const std::string& file);

// The standard output of a shell command.
std::string run(const std::string& command);

}  // namespace probe
