// SPDX-License-Identifier: LGPL-2.1-or-later
// All 32 exports of a loaded plug-in: what a host that both reads and writes
// movies calls (qtplug, the tests' hosts).
#pragma once

#include <string>

#include "tools/plugin_loader/encoder_exports.h"
#include "tools/plugin_loader/reader_exports.h"

struct PluginExports : ReaderExports, EncoderExports {};

// Finds every one; the names of those missing (each after a space), or empty.
inline std::string resolvePluginExports(PluginLibrary& library, PluginExports& e) {
  resolveReaderExports(library, e);
  return resolveEncoderExports(library, e);
}
