// SPDX-License-Identifier: LGPL-2.1-or-later
// qtplug: a command-line host for the plug-in library.
#include <cstdio>

#include <CLI/CLI.hpp>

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

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "print a movie's attributes");
  infoCommand->add_option("file", info.path, "the movie file")->required();
  infoCommand->add_flag("--json", info.json, "print JSON instead of text");

  DecodeOptions decode;
  CLI::App* decodeCommand = app.add_subcommand("decode", "decode a whole movie through the exports, as a host does");
  decodeCommand->add_option("file", decode.path, "the movie file")->required();
  decodeCommand->add_option("--video", decode.videoPath, "write the video as Y4M to this file (- for standard output)");
  decodeCommand->add_option("--audio", decode.audioPath, "write the sound as WAV to this file (- for standard output)");
  decodeCommand->add_option("--family", decode.family, "the reader family to decode with")
      ->check(CLI::IsMember({"decoder", "player"}))
      ->capture_default_str();
  decodeCommand->add_flag("--framemd5", decode.framemd5, "print FFmpeg's framemd5 checksums of both streams");
  decodeCommand->add_flag("--timeline", decode.timeline, "print each delivery: stream, bytes, start and end in µs");
  decodeCommand->add_option("--frames", decode.frames, "stop after this many video frames")
      ->check(CLI::NonNegativeNumber);

  EncodeOptions encode;
  CLI::App* encodeCommand = app.add_subcommand("encode", "write a Y4M file, a WAV file or both into a movie");
  encodeCommand->add_option("input", encode.input, "the Y4M file, - for standard input (none with --audio only)");
  encodeCommand->add_option("output", encode.output, "the movie to write");
  encodeCommand->add_option("--codec", encode.codec, "the compressor: its code (jpeg, mp4v, raw, ...) or the host's number")
      ->capture_default_str();
  encodeCommand->add_option("--path", encode.path, "direct: each frame on its own; sequence: with difference frames")
      ->check(CLI::IsMember({"direct", "sequence"}))
      ->capture_default_str();
  encodeCommand->add_flag("--list-codecs", encode.listCodecs,
                          "list the host's video and sound numbers, their codes, their rules and what writes here");
  encodeCommand->add_option("--audio", encode.audio, "a WAV file (8 to 32-bit PCM or float) for the sound track");
  encodeCommand->add_option("--audio-codec", encode.audioCodec,
                            "the sound format: its code (twos, sowt, raw, ulaw, alaw, ima4, NONE) or the host's number")
      ->capture_default_str();

  TranscodeOptions transcode;
  CLI::App* transcodeCommand =
      app.add_subcommand("transcode", "read a movie through the reader family and write it through the encoder");
  transcodeCommand->add_option("input", transcode.input, "the movie to read")->required();
  transcodeCommand->add_option("output", transcode.output, "the movie to write")->required();
  transcodeCommand->add_option("--codec", transcode.codec, "the compressor: its code or the host's number")
      ->capture_default_str();
  transcodeCommand->add_option("--path", transcode.path, "direct or sequence, as for encode")
      ->check(CLI::IsMember({"direct", "sequence"}))
      ->capture_default_str();
  transcodeCommand->add_option("--audio-codec", transcode.audioCodec, "the sound format: its code or the host's number")
      ->capture_default_str();

  CompareOptions compare;
  CLI::App* compareCommand =
      app.add_subcommand("compare", "compare the attributes (and decoding) of movies with what ffprobe (ffmpeg) says of them");
  compareCommand->add_option("paths", compare.paths, "movies, and folders to search for them")->required();
  compareCommand->add_flag("--decode", compare.decode,
                           "also decode each movie through the exports and compare frame counts, times, pictures and "
                           "sound with ffmpeg's decode (framemd5)");
  compareCommand->add_flag("--json", compare.json, "print a JSON array, one object per movie, instead of lines");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help ends well; any usage error is a failure like any other.
    return app.exit(error) == 0 ? 0 : 1;
  }
  const Overwrite policy = overwrite ? Overwrite::always : neverOverwrite ? Overwrite::never : Overwrite::ask;
  decode.overwrite = encode.overwrite = transcode.overwrite = policy;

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
  if (infoCommand->parsed()) return runInfo(exports, info);
  if (decodeCommand->parsed()) return runDecode(exports, decode);
  if (encodeCommand->parsed()) return runEncode(exports, encode);
  if (transcodeCommand->parsed()) return runTranscode(exports, transcode);
  if (compareCommand->parsed()) return runCompare(exports, compare);
  return 1;
}
