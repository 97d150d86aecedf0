// qtplug compare: the attributes that GetAttr reports of each movie, against
// what ffprobe says of the same file, one line per movie.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qtplug/attributes.h"
#include "tools/qtplug/commands.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace {

using nlohmann::json;

bool isMovie(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* known : {".mov", ".qt", ".mp4", ".m4v", ".m4a", ".3gp", ".3g2"})
    if (extension == known) return true;
  return false;
}

// The movies named, folders searched through, in name order.
std::vector<std::string> moviesIn(const std::vector<std::string>& paths) {
  std::vector<std::string> movies;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      movies.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      if (entry.is_regular_file() && isMovie(entry.path())) found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    movies.insert(movies.end(), found.begin(), found.end());
  }
  return movies;
}

json probeStreams(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "ffprobe -v error -show_streams -of json " + quoted + " 2>/dev/null";
  std::string text;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return nullptr;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  const json probed = json::parse(text, nullptr, false);
  return probed.is_object() && probed.contains("streams") ? probed["streams"] : json();
}

// The stream of our track (ffprobe numbers a movie's streams in track order
// from 0), else the first of the type.
json streamOf(const json& streams, const char* type, const std::optional<int16_t>& track) {
  for (const json& stream : streams)
    if (track && stream.value("index", -1) == *track - 1 && stream.value("codec_type", "") == type) return stream;
  for (const json& stream : streams)
    if (stream.value("codec_type", "") == type) return stream;
  return nullptr;
}

// A number that ffprobe may print as text ("44100", "1.000000", "30000/1001"); NaN when absent.
double number(const json& stream, const char* key) {
  if (!stream.contains(key)) return std::nan("");
  const json& value = stream[key];
  if (value.is_number()) return value.get<double>();
  const std::string text = value.get<std::string>();
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::strtod(text.c_str(), nullptr);
  const double denominator = std::strtod(text.c_str() + slash + 1, nullptr);
  return denominator == 0 ? 0 : std::strtod(text.substr(0, slash).c_str(), nullptr) / denominator;
}

int rotation(const json& stream) {
  for (const json& data : stream.value("side_data_list", json::array()))
    if (data.contains("rotation")) return data["rotation"].get<int>();
  return 0;
}

class Differences {
 public:
  void number(const char* what, double ours, double theirs, double tolerance) {
    if (std::isnan(theirs) || std::fabs(ours - theirs) <= tolerance) return;
    add(std::string(what) + " " + text(ours) + " vs " + text(theirs));
  }
  void add(const std::string& difference) { list_ += (list_.empty() ? "" : "; ") + difference; }
  const std::string& list() const { return list_; }

 private:
  static std::string text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
  }
  std::string list_;
};

// What differs between our attributes and ffprobe's streams: picture size,
// frame rate (ffprobe's average),
// lengths (to 0.05 s: ffprobe's are after the edit lists), sound format.
std::string differences(const Attributes& a, const json& streams) {
  Differences d;
  const json video = streamOf(streams, "video", a.videoTrack), sound = streamOf(streams, "audio", a.audioTrack);
  if (video.is_null() != !a.videoTrack) d.add(a.videoTrack ? "video that ffprobe does not see" : "no video");
  if (!video.is_null() && a.videoTrack) {
    // The movie's box holds every video track, each placed at the origin and turned as its matrix turns it.
    double width = 0, height = 0;
    for (const json& stream : streams) {
      if (stream.value("codec_type", "") != "video") continue;
      const bool turned = std::abs(rotation(stream)) % 180 == 90;
      width = std::max(width, number(stream, turned ? "height" : "width"));
      height = std::max(height, number(stream, turned ? "width" : "height"));
    }
    d.number("width", a.width, width, 0);
    d.number("height", a.height, height, 0);
    d.number("frame rate", a.frameRate, number(video, "avg_frame_rate"), 1e-3 * std::max(1.0, a.frameRate));
    d.number("video seconds", a.videoSeconds.value_or(0), number(video, "duration"), 0.05);
  }
  if (sound.is_null() != !a.audioTrack) d.add(a.audioTrack ? "sound that ffprobe does not see" : "no sound");
  if (!sound.is_null() && a.audioTrack) {
    d.number("channels", a.channels.value_or(0), number(sound, "channels"), 0);
    d.number("sample rate", a.sampleRate.value_or(0), number(sound, "sample_rate"), 0);
    d.number("sound seconds", a.audioSeconds.value_or(0), number(sound, "duration"), 0.05);
  }
  return d.list();
}

}  // namespace

int runCompare(const PluginExports& plugin, const CompareOptions& options) {
  int disagreeing = 0;
  for (const std::string& movie : moviesIn(options.paths)) {
    const json streams = probeStreams(movie);
    std::string verdict;
    Attributes attributes;
    if (plugin.codecInit(movie.c_str()) != 0 || !queryAttributes(plugin, attributes))
      verdict = streams.is_null() || streams.empty() ? "agree: neither reads it" : "differ: unreadable here";
    else if (streams.is_null() || streams.empty())
      verdict = "differ: ffprobe cannot read it";
    else if (const std::string list = differences(attributes, streams); !list.empty())
      verdict = "differ: " + list;
    else
      verdict = "agree";
    plugin.codecRelease();
    if (verdict.rfind("differ", 0) == 0) ++disagreeing;
    std::printf("%s\t%s\n", verdict.c_str(), movie.c_str());
    std::fflush(stdout);
  }
  return disagreeing == 0 ? 0 : 1;
}
