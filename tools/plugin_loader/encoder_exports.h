// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoder family's twenty exports, found by name in a loaded plug-in:
// what qtplug, the tests' hosts and the benchmarks call.
#pragma once

#include <string>

#include "qtplugin.h"
#include "tools/plugin_loader/plugin_library.h"

// Lets a host call the encoder exports of a plug-in opened at run time, with signatures taken from
// qtplugin.h, so that a changed declaration there changes the pointer type here too. The operand
// of decltype is never evaluated, so naming the functions does not make the host link against the
// library. A pointer is null until resolveEncoderExports fills it, and null again afterwards if
// the export was not found. The struct does not own the library: its pointers are good only while
// the library stays mapped.
struct EncoderExports {
  decltype(&QT_Encoder_init) encoderInit = nullptr;
  decltype(&QT_Encoder_SetParams) encoderSetParams = nullptr;
  decltype(&QT_Encoder_v_SetParams) encoderVideoSize = nullptr;
  decltype(&QT_Encoder_v_SetParamsEx) encoderVideoTiming = nullptr;
  decltype(&QT_Encoder_a_SetParamsSrc) encoderSoundSource = nullptr;
  decltype(&QT_Encoder_a_SetParamsDst) encoderSoundDestination = nullptr;
  decltype(&QT_Encoder_a_SetParamsEx) encoderSoundFormats = nullptr;
  decltype(&QT_Encoder_start) encoderStart = nullptr;
  decltype(&QT_Encoder_video_start) encoderVideoStart = nullptr;
  decltype(&QT_Encoder_audio_start) encoderAudioStart = nullptr;
  decltype(&QT_Encoder_video) encoderVideo = nullptr;
  decltype(&QT_Encoder_audio) encoderAudio = nullptr;
  decltype(&QT_Encoder_stop) encoderStop = nullptr;
  decltype(&QT_Encoder_video_stop) encoderVideoStop = nullptr;
  decltype(&QT_Encoder_audio_stop) encoderAudioStop = nullptr;
  decltype(&QT_Encoder_ftell) encoderTell = nullptr;
  decltype(&QT_Encoder_get_v_outformat) encoderVideoFormat = nullptr;
  decltype(&QT_Encoder_get_a_outformat) encoderAudioFormat = nullptr;
  decltype(&QT_Encoder_Check) encoderCheck = nullptr;
  decltype(&QT_Encoder_release) encoderRelease = nullptr;
};

// Finds every one; the names of those missing (each after a space), or empty.
inline std::string resolveEncoderExports(PluginLibrary& library, EncoderExports& e) {
  // The pointer type comes from the field and the lookup from the string, with a cast between
  // them, so the compiler cannot notice a mismatched pair. Keep each string equal to the name in
  // that field's decltype.
  library.resolve(e.encoderInit, "QT_Encoder_init");
  library.resolve(e.encoderSetParams, "QT_Encoder_SetParams");
  library.resolve(e.encoderVideoSize, "QT_Encoder_v_SetParams");
  library.resolve(e.encoderVideoTiming, "QT_Encoder_v_SetParamsEx");
  library.resolve(e.encoderSoundSource, "QT_Encoder_a_SetParamsSrc");
  library.resolve(e.encoderSoundDestination, "QT_Encoder_a_SetParamsDst");
  library.resolve(e.encoderSoundFormats, "QT_Encoder_a_SetParamsEx");
  library.resolve(e.encoderStart, "QT_Encoder_start");
  library.resolve(e.encoderVideoStart, "QT_Encoder_video_start");
  library.resolve(e.encoderAudioStart, "QT_Encoder_audio_start");
  library.resolve(e.encoderVideo, "QT_Encoder_video");
  library.resolve(e.encoderAudio, "QT_Encoder_audio");
  library.resolve(e.encoderStop, "QT_Encoder_stop");
  library.resolve(e.encoderVideoStop, "QT_Encoder_video_stop");
  library.resolve(e.encoderAudioStop, "QT_Encoder_audio_stop");
  library.resolve(e.encoderTell, "QT_Encoder_ftell");
  library.resolve(e.encoderVideoFormat, "QT_Encoder_get_v_outformat");
  library.resolve(e.encoderAudioFormat, "QT_Encoder_get_a_outformat");
  library.resolve(e.encoderCheck, "QT_Encoder_Check");
  library.resolve(e.encoderRelease, "QT_Encoder_release");
  // The list builds up in the library object across calls, so names missed by an earlier resolver
  // come first: lacking QT_Play_stop and then QT_Encoder_ftell gives " QT_Play_stop
  // QT_Encoder_ftell". resolvePluginExports relies on this when it returns only this result.
  return library.missing();
}
