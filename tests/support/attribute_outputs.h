// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's side of the attribute query: outputs that start at values the
// query never writes, so that the tests see which ones it wrote.
#pragma once

#include <cstdint>
#include <cstring>

#include "qtplugin.h"

inline constexpr int16_t kUntouchedTrack = -7;
inline constexpr int32_t kUntouched = -7;
inline constexpr double kUntouchedSeconds = -7.5;
inline constexpr char kUntouchedName[] = "untouched";

// One set of outputs, for either family's query.
struct Outputs {
  int16_t audioTrack = kUntouchedTrack, videoTrack = kUntouchedTrack;
  int32_t width = kUntouched, height = kUntouched;
  double frameRate = kUntouchedSeconds;
  int32_t channels = kUntouched, sampleRate = kUntouched, bitsPerSample = kUntouched;
  double audioSeconds = kUntouchedSeconds, videoSeconds = kUntouchedSeconds;
  char videoName[QTPLUGIN_CODEC_NAME_SIZE], audioName[QTPLUGIN_CODEC_NAME_SIZE];

  Outputs() {
    std::strcpy(videoName, kUntouchedName);
    std::strcpy(audioName, kUntouchedName);
  }
  int32_t decoderQuery() {
    char* names[2] = {videoName, audioName};
    return QT_CODEC_GetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate,
                            &bitsPerSample, names, &audioSeconds, &videoSeconds);
  }
  int32_t playerQuery() {
    return QT_Play_GetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate,
                           &bitsPerSample, &audioSeconds, &videoSeconds);
  }
  bool untouched() const { return Outputs().same(*this, true); }

  // Whether the two hold the same outputs (the names too, unless left out).
  bool same(const Outputs& o, bool names) const {
    return audioTrack == o.audioTrack && videoTrack == o.videoTrack && width == o.width && height == o.height &&
           frameRate == o.frameRate && channels == o.channels && sampleRate == o.sampleRate &&
           bitsPerSample == o.bitsPerSample && audioSeconds == o.audioSeconds && videoSeconds == o.videoSeconds &&
           (!names || (std::strcmp(videoName, o.videoName) == 0 && std::strcmp(audioName, o.audioName) == 0));
  }
};
