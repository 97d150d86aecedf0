// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/output_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/qtplug/terminal.h"

namespace {

// Checks each output against the inputs, the other outputs and the disk, and stops at the first
// refusal. Collisions are tested before the overwrite policy, so -y does not lift them. sameFile()
// recognises one file under different names, but is false when either path does not exist.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The user's answer on the terminal: yes or no (the default).
bool userAgrees(const std::string& output) {
  std::fprintf(stderr, "File '%s' already exists. Overwrite? [y/N] ", output.c_str());
  std::fflush(stderr);
  const int answer = std::fgetc(stdin);
  // Consumes the rest of the line, so that the next question does not read leftovers; only the
  // first character counts.
  for (int c = answer; c != '\n' && c != EOF;) c = std::fgetc(stdin);
  return answer == 'y' || answer == 'Y';
}

}  // namespace

bool outputsAllowed(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                    Overwrite overwrite) {
  if (std::count(outputs.begin(), outputs.end(), "-") > 1) {
    std::fprintf(stderr, "qtplug: only one output can be standard output (-)\n");
    return false;
  }
  // A prompt cannot read its answer from a standard input that is an input.
  const bool canAsk = isTerminal(stdin) && std::find(inputs.begin(), inputs.end(), "-") == inputs.end();
  for (const std::string& output : outputs) {
    if (output == "-") continue;
    for (const std::string& input : inputs) {
      if (input != "-" && sameFile(input, output)) {
        std::fprintf(stderr, "%s: the output is one of the inputs; not overwriting\n", output.c_str());
        return false;
      }
    }
    for (const std::string& other : outputs) {
      // The address test skips the entry itself. Comparing the names catches two equal outputs
      // that do not exist yet, which sameFile() cannot match.
      if (&other != &output && other != "-" && (other == output || sameFile(other, output))) {
        std::fprintf(stderr, "%s: named as two outputs\n", output.c_str());
        return false;
      }
    }
    std::error_code error;
    // A path that cannot be examined counts as absent here.
    if (!std::filesystem::exists(output, error) || overwrite == Overwrite::always) continue;
    if (overwrite == Overwrite::ask && canAsk) {
      if (userAgrees(output)) continue;
      std::fprintf(stderr, "Not overwriting - exiting\n");
      return false;
    }
    // Reached with -n, or when nobody can be asked.
    std::fprintf(stderr, "%s: already exists (-y overwrites it)\n", output.c_str());
    return false;
  }
  return true;
}
