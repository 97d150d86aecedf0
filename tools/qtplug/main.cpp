// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug: a command-line host for the plug-in library.
#include <cstdio>

#include "tools/plugin_loader/plugin_library.h"
#include "tools/qtplug/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"qtplug: inspect, decode and encode QuickTime movies through the qtplugin library"};
  std::string library = PluginLibrary::defaultPath();
  app.add_option("--library", library, "the plug-in library to load")->capture_default_str();
  bool version = false;
  app.add_flag("--version", version, "print qtplug's version and the file of the library it loads");
  bool overwrite = false, neverOverwrite = false;
  CLI::Option* yes = app.add_flag("-y", overwrite, "overwrite output files without asking");
  app.add_flag("-n", neverOverwrite, "never overwrite output files: stop when one exists")->excludes(yes);
  // These options may also follow the subcommand, as the library's path often does.
  app.fallthrough();
  // A subcommand is needed unless --version is asked, whatever the order of the options.
  app.require_subcommand(0, 1);
  app.callback([&] {
    if (!version && app.get_subcommands().empty()) throw CLI::RequiredError::Subcommand(1);
  });

  const Subcommand subcommands[] = {addInfoCommand(app), addDecodeCommand(app), addEncodeCommand(app),
                                    addTranscodeCommand(app), addCompareCommand(app)};

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help ends well; any usage error is a failure like any other.
    return app.exit(error) == 0 ? 0 : 1;
  }
  const Overwrite policy = overwrite ? Overwrite::always : neverOverwrite ? Overwrite::never : Overwrite::ask;

  PluginLibrary plugin(library);
  if (!plugin.loaded()) {
    if (version) std::printf("qtplug %s\n", QTPLUG_VERSION);
    std::fprintf(stderr, "qtplug: cannot load %s: %s\n", library.c_str(), plugin.error().c_str());
    return 1;
  }
  if (version) {
    std::printf("qtplug %s\nlibrary %s\n", QTPLUG_VERSION, plugin.filePath().c_str());
    return 0;
  }
  PluginExports exports;
  if (!resolvePluginExports(plugin, exports).empty()) {
    std::fprintf(stderr, "qtplug: the library does not export%s\n", plugin.missing().c_str());
    return 1;
  }
  for (const Subcommand& subcommand : subcommands)
    if (subcommand.command->parsed()) return subcommand.run(exports, policy);
  return 1;
}
