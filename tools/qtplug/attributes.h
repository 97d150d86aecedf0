// SPDX-License-Identifier: LGPL-2.1-or-later
// The attributes that the decoder family's GetAttr reports, for the
// subcommands that print or compare them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/plugin_loader/plugin_exports.h"
#include "tools/qtplug/decode_pass.h"

struct Attributes {
  int32_t width = 0;
  int32_t height = 0;
  double frameRate = 0;
  // Empty: GetAttr left the output as it was.
  std::optional<int16_t> videoTrack;
  std::optional<std::string> videoCodec;
  std::optional<double> videoSeconds;
  std::optional<int16_t> audioTrack;
  std::optional<std::string> audioCodec;
  std::optional<int32_t> channels;
  std::optional<int32_t> sampleRate;
  std::optional<int32_t> bitsPerSample;
  std::optional<double> audioSeconds;
};

// Asks GetAttr of the movie the decoder family has open; false when it fails.
bool queryAttributes(const PluginExports& plugin, Attributes& a);

// What GetAttr answered, as a decode pass takes it.
MovieTracks tracksOf(const Attributes& a);
