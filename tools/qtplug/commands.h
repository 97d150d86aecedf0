// SPDX-License-Identifier: LGPL-2.1-or-later
// The subcommands of qtplug. Each *_command.cpp adds its own to the command
// line, with its name, help line and arguments, and gives back the entry
// that runs it.
#pragma once

#include <functional>
#include <memory>

#include <CLI/CLI.hpp>

#include "tools/plugin_loader/plugin_exports.h"
#include "tools/qtplug/output_files.h"

struct Subcommand {
  CLI::App* command;  // parsed() once the command line has named it
  // Runs it on the loaded library, with what -y and -n said of outputs that
  // exist; the program's exit status.
  std::function<int(const PluginExports& plugin, Overwrite overwrite)> run;
};

// Adds the subcommand `name` to `app`, its arguments added by `addArguments`
// into options of its own that `run` is given once they are parsed.
template <class Options>
Subcommand subcommand(CLI::App& app, const char* name, const char* help,
                      void (*addArguments)(CLI::App& command, Options& options),
                      int (*run)(const PluginExports& plugin, const Options& options, Overwrite overwrite)) {
  const auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(name, help);
  addArguments(*command, *options);
  return {command, [options, run](const PluginExports& plugin, Overwrite overwrite) {
            return run(plugin, *options, overwrite);
          }};
}

Subcommand addInfoCommand(CLI::App& app);
Subcommand addDecodeCommand(CLI::App& app);
Subcommand addEncodeCommand(CLI::App& app);
// Reads a movie through the decoder family and writes its pictures and sound
// through the encoder family.
Subcommand addTranscodeCommand(CLI::App& app);
// One line per movie: "agree" or "differ: ..." (what differs), a tab, the
// path; or one JSON object per movie. 0 when every movie agrees.
Subcommand addCompareCommand(CLI::App& app);
