// qtplug: a command-line host for the plug-in library.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "tools/plugin_loader/plugin_library.h"
#include "tools/qtplug/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"qtplug: inspect, decode and encode QuickTime movies through the qtplugin library"};
  app.require_subcommand(1);
  std::string library = PluginLibrary::defaultPath();
  app.add_option("--library", library, "the plug-in library to load")->capture_default_str();

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "print a movie's attributes");
  infoCommand->add_option("file", info.path, "the movie file")->required();
  infoCommand->add_flag("--json", info.json, "print JSON instead of text");

  DecodeOptions decode;
  CLI::App* decodeCommand = app.add_subcommand("decode", "decode a whole movie through the exports, as a host does");
  decodeCommand->add_option("file", decode.path, "the movie file")->required();
  decodeCommand->add_option("--video", decode.videoPath, "write the video as Y4M to this file");
  decodeCommand->add_option("--audio", decode.audioPath, "write the sound as WAV to this file");
  decodeCommand->add_option("--family", decode.family, "the reader family to decode with")
      ->check(CLI::IsMember({"decoder", "player"}))
      ->capture_default_str();
  decodeCommand->add_flag("--framemd5", decode.framemd5, "print FFmpeg's framemd5 checksums of both streams");
  decodeCommand->add_flag("--timeline", decode.timeline, "print each delivery: stream, bytes, start and end in µs");
  decodeCommand->add_option("--frames", decode.frames, "stop after this many video frames");

  CLI11_PARSE(app, argc, argv);

  PluginLibrary plugin(library);
  if (!plugin.loaded()) {
    std::fprintf(stderr, "qtplug: cannot load %s: %s\n", library.c_str(), plugin.error().c_str());
    return 2;
  }
  PluginExports exports;
  resolveReaderExports(plugin, exports);
  if (!plugin.missing().empty()) {
    std::fprintf(stderr, "qtplug: the library does not export%s\n", plugin.missing().c_str());
    return 2;
  }
  if (infoCommand->parsed()) return runInfo(exports, info);
  if (decodeCommand->parsed()) return runDecode(exports, decode);
  return 2;
}
