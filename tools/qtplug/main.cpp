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

  CLI11_PARSE(app, argc, argv);

  PluginLibrary plugin(library);
  if (!plugin.loaded()) {
    std::fprintf(stderr, "qtplug: cannot load %s: %s\n", library.c_str(), plugin.error().c_str());
    return 2;
  }
  PluginExports exports;
  plugin.resolve(exports.codecInit, "QT_CODEC_init");
  plugin.resolve(exports.codecGetAttr, "QT_CODEC_GetAttr");
  plugin.resolve(exports.codecRelease, "QT_CODEC_release");
  if (!plugin.missing().empty()) {
    std::fprintf(stderr, "qtplug: the library does not export%s\n", plugin.missing().c_str());
    return 2;
  }
  if (infoCommand->parsed()) return runInfo(exports, info);
  return 2;
}
