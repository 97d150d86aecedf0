// SPDX-License-Identifier: LGPL-2.1-or-later
// What qtplug may write, decided before anything is opened, as ffmpeg decides
// it: never over one of its own inputs; over an existing file only with -y,
// never with -n, and otherwise after asking on a terminal. "-" is standard
// output, which at most one output may be.
#pragma once

#include <string>
#include <vector>

enum class Overwrite { ask, always, never };

// Prints why on standard error and returns false when the run must not go on.
bool outputsAllowed(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                    Overwrite overwrite);
