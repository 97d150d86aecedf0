// SPDX-License-Identifier: LGPL-2.1-or-later
// The subcommands of qtplug; each returns the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/plugin_loader/plugin_exports.h"
#include "tools/qtplug/output_files.h"

struct InfoOptions {
  std::string path;
  bool json = false;
};

int runInfo(const PluginExports& plugin, const InfoOptions& options);

struct DecodeOptions {
  std::string path;
  std::string videoPath;  // Y4M; empty: none
  std::string audioPath;  // WAV; empty: none
  std::string family = "decoder";
  bool framemd5 = false;
  bool timeline = false;
  int64_t frames = -1;  // video frames at most; -1: all
  Overwrite overwrite = Overwrite::ask;
};

int runDecode(const PluginExports& plugin, const DecodeOptions& options);

struct EncodeOptions {
  std::string input;
  std::string output;
  std::string codec = "jpeg";   // a code ("jpeg", "raw") or the host's number ("14")
  std::string path = "direct";  // or "sequence"
  bool listCodecs = false;
  std::string audio;                 // a WAV file beside the Y4M file, or alone
  std::string audioCodec = "twos";   // a code ("twos", "ima4") or the host's number ("76")
  Overwrite overwrite = Overwrite::ask;
};

int runEncode(const PluginExports& plugin, const EncodeOptions& options);

struct TranscodeOptions {
  std::string input;
  std::string output;
  std::string codec = "jpeg";       // as for encode
  std::string path = "direct";      // as for encode
  std::string audioCodec = "twos";  // as for encode
  Overwrite overwrite = Overwrite::ask;
};

// Reads a movie through the decoder family and writes its pictures and sound
// through the encoder family.
int runTranscode(const PluginExports& plugin, const TranscodeOptions& options);

struct CompareOptions {
  std::vector<std::string> paths;  // movies, and folders searched for them
  bool decode = false;             // a decode pass against ffmpeg's too
  bool json = false;               // a JSON array instead of the lines
};

// One line per movie: "agree" or "differ: ..." (what differs), a tab, the
// path; or one JSON object per movie. 0 when every movie agrees.
int runCompare(const PluginExports& plugin, const CompareOptions& options);
