// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug compare: the attributes that GetAttr reports of each movie, against
// what ffprobe says of the same file, and with --decode a whole decode pass
// against ffmpeg's decode, one line (or JSON object) per movie.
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
#include "tools/qtplug/decode_comparison.h"
#include "tools/qtplug/decode_pass.h"
#include "tools/qtplug/framemd5.h"
#include "tools/qtplug/library_messages.h"
#include "tools/qtplug/open_failure.h"
#include "tools/qtplug/picture_difference.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace {

struct CompareOptions {
  std::vector<std::string> paths;  // movies, and folders searched for them
  bool decode = false;             // a decode pass against ffmpeg's too
  std::string family = "decoder";  // whose decode pass
  bool psnr = false;               // how far the pictures lie from ffmpeg's
  bool json = false;               // a JSON array instead of the lines
};

void addArguments(CLI::App& command, CompareOptions& options) {
  command.add_option("paths", options.paths, "movies, and folders to search for them")->required();
  command.add_flag("--decode", options.decode,
                    "also decode each movie through the exports and compare frame counts, times, pictures and "
                    "sound with ffmpeg's decode (framemd5)");
  command.add_option("--family", options.family, "the reader family whose decode pass is compared")
      ->check(CLI::IsMember({"decoder", "player"}))
      ->capture_default_str();
  command.add_flag("--psnr", options.psnr,
                   "with --decode and --json, also give the PSNR of our pictures against ffmpeg's (luma, the worst "
                   "frame's luma, all planes)");
  command.add_flag("--json", options.json, "print a JSON array, one object per movie, instead of lines");
}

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

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The standard output of a shell command, its errors discarded.
std::string outputOf(const std::string& command) {
  std::string text;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  return text;
}

json probeStreams(const std::string& path) {
  const json probed = json::parse(outputOf("ffprobe -v error -show_streams -of json " + shellQuoted(path)), nullptr, false);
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

// The size a stream is shown at: its coded size, turned as its matrix turns it.
struct ShownSize {
  double width, height;
};
ShownSize shownSize(const json& stream) {
  const bool turned = std::abs(rotation(stream)) % 180 == 90;
  return {number(stream, turned ? "height" : "width"), number(stream, turned ? "width" : "height")};
}

// A track number as streamOf takes it: none for 0.
std::optional<int16_t> trackNumber(int16_t track) { return track > 0 ? std::optional<int16_t>(track) : std::nullopt; }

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
      const ShownSize shown = shownSize(stream);
      width = std::max(width, shown.width);
      height = std::max(height, shown.height);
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

// ffmpeg's pictures of the stream of our video track, at their own size, as
// 4:2:0 frames one after the other; empty where that size is not ours.
std::string ffmpegPicturesCommand(const std::string& path, const json& streams, const MovieTracks& m) {
  const json video = streamOf(streams, "video", trackNumber(m.videoTrack));
  if (video.is_null()) return "";
  const ShownSize shown = shownSize(video);
  if (shown.width != m.width || shown.height != m.height) return "";
  return "ffmpeg -nostdin -v error -i " + shellQuoted(path) + " -map 0:" + std::to_string(video.value("index", 0)) +
         " -fps_mode passthrough -pix_fmt yuv420p -f rawvideo -";
}

struct OurDecode {
  std::string checksums;
  json pictures;  // their PSNR against ffmpeg's, when asked for
};

// Our decode pass through the family chosen, its checksums with video times
// in microseconds, as delivered. The decoder family has the movie open; the
// player family opens it beside it.
OurDecode ourDecode(const PluginExports& plugin, const std::string& path, const MovieTracks& decoderTracks,
                    bool player, const std::string& picturesCommand) {
  OurDecode ours;
  const ReaderFamily family{plugin, player};
  MovieTracks m = decoderTracks;
  if (player && (family.init(path.c_str()) != 0 || family.query(m) != 0)) {
    family.release();
    return ours;
  }
  FrameMd5Writer checksums(m, FrameMd5Writer::VideoTimes::microseconds);
  std::optional<PictureDifference> pictures;
  if (!picturesCommand.empty()) pictures.emplace(picturesCommand, m.width, m.height);
  runDecodePass(family, m, [&](const Delivery& d) {
    checksums.add(d.video, d.start, d.end, d.data, d.size);
    if (d.video && pictures) pictures->add(d.data, d.size);
    return true;
  });
  if (player) family.release();
  ours.checksums = checksums.text();
  if (pictures) ours.pictures = pictures->json();
  return ours;
}

// ffmpeg's checksums of the streams of our tracks (else the first of each
// type): the pictures in 4:2:0, timed in the stream's own time base rather
// than in frames of its rate, the sound at the sample size we deliver (8-bit
// widened to 16), each frame at its time (silence where the times leave a
// gap, from 0 on), cut into blocks as our checksums are.
std::string ffmpegChecksums(const std::string& path, const json& streams, const MovieTracks& m) {
  const json video = streamOf(streams, "video", trackNumber(m.videoTrack));
  const json sound = streamOf(streams, "audio", trackNumber(m.audioTrack));
  if (video.is_null() && sound.is_null()) return "";
  std::string command = "ffmpeg -nostdin -v error -i " + shellQuoted(path);
  if (!video.is_null()) command += " -map 0:" + std::to_string(video.value("index", 0)) + " -pix_fmt yuv420p -enc_time_base:v -1";
  if (!sound.is_null())
    command += " -map 0:" + std::to_string(sound.value("index", 0)) + " -c:a pcm_s" +
               std::to_string(m.bits > 16 ? m.bits : 16) +
               "le -af aresample=async=1:min_hard_comp=0:first_pts=0,asetnsamples=n=" +
               std::to_string(kChecksumBlockFrames) + ":p=0";
  return outputOf(command + " -f framemd5 -");
}

struct MovieReport {
  std::string path;
  bool agrees = true;
  std::string differences;  // "; " between them
  bool attributesAgree = true;
  // Neither side reads the file: an error rather than a difference between them.
  bool unreadable = false;
  std::optional<StreamComparison> video, sound;
  json picturesPsnr;  // with --psnr

  std::string verdict() const { return agrees ? "agree" : unreadable ? "error" : "differ"; }
  void differ(const std::string& difference) {
    agrees = false;
    differences += (differences.empty() ? "" : "; ") + difference;
  }
  std::string line() const {
    return (agrees ? std::string("agree") : verdict() + ": " + differences) + "\t" + path;
  }
  json object() const {
    const auto stream = [](const std::optional<StreamComparison>& c) { return c ? c->json() : json(); };
    json pictures = stream(video);
    if (pictures.is_object() && !picturesPsnr.is_null()) pictures["pictures_psnr"] = picturesPsnr;
    return {{"file", path},
            {"verdict", verdict()},
            {"differences", differences},
            {"attributes", attributesAgree ? "agree" : "differ"},
            {"video", pictures},
            {"sound", stream(sound)}};
  }
};

// Our decode against ffmpeg's, each stream that either side has.
void compareDecoding(MovieReport& report, const std::string& ours, const std::string& ffmpeg, const MovieTracks& m) {
  const std::vector<FrameMd5Stream> a = parseFrameMd5(ours), b = parseFrameMd5(ffmpeg);
  for (const bool video : {true, false}) {
    const char* type = video ? "video" : "audio";
    const FrameMd5Stream *mine = firstStream(a, type), *theirs = firstStream(b, type);
    if (!mine && !theirs && (video ? m.videoTrack : m.audioTrack) <= 0) continue;
    const StreamComparison c = compareStreams(video, mine, theirs);
    if (!c.agrees()) report.differ(c.differences());
    // Sound that the attributes report and the pass never delivers is said, whatever ffmpeg makes of it.
    if (!video && m.audioTrack > 0 && c.units == 0) report.differ("sound: none decoded");
    (video ? report.video : report.sound) = c;
  }
}

MovieReport compareMovie(const PluginExports& plugin, const std::string& movie, const CompareOptions& options) {
  MovieReport report;
  report.path = movie;
  const json streams = probeStreams(movie);
  const bool probed = !streams.is_null() && !streams.empty();
  Attributes attributes;
  const bool opened = plugin.codecInit(movie.c_str()) == 0 && queryAttributes(plugin, attributes);
  if (!opened && !probed) {
    report.differ("neither reads it: " + whyNotOpened(movie));
    report.unreadable = true;
  } else if (!opened) {
    report.differ("unreadable here");
  } else if (!probed) {
    report.differ("ffprobe cannot read it");
  } else if (const std::string list = differences(attributes, streams); !list.empty()) {
    report.differ(list);
  }
  report.attributesAgree = report.agrees || report.unreadable;
  if (options.decode && probed) {
    const MovieTracks m = opened ? tracksOf(attributes) : MovieTracks{};
    OurDecode ours;
    if (opened)
      ours = ourDecode(plugin, movie, m, options.family == "player",
                       options.psnr ? ffmpegPicturesCommand(movie, streams, m) : "");
    compareDecoding(report, ours.checksums, ffmpegChecksums(movie, streams, m), m);
    report.picturesPsnr = ours.pictures;
  }
  plugin.codecRelease();
  return report;
}

int runCompare(const PluginExports& plugin, const CompareOptions& options, Overwrite) {
  int disagreeing = 0;
  json reports = json::array();
  for (const std::string& movie : moviesIn(options.paths)) {
    std::optional<MovieReport> compared;
    {
      const LibraryMessages messages(movie);
      compared = compareMovie(plugin, movie, options);
    }
    const MovieReport& report = *compared;
    if (!report.agrees) ++disagreeing;
    if (options.json) {
      reports.push_back(report.object());
    } else {
      std::printf("%s\n", report.line().c_str());
      std::fflush(stdout);
    }
  }
  if (options.json) std::printf("%s\n", reports.dump(2).c_str());
  return disagreeing == 0 ? 0 : 1;
}

}  // namespace

Subcommand addCompareCommand(CLI::App& app) {
  return subcommand(app, "compare",
                    "compare the attributes (and decoding) of movies with what ffprobe (ffmpeg) says of them",
                    addArguments, runCompare);
}
