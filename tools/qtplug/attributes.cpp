// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/attributes.h"

#include <cmath>
#include <limits>

// The outputs start at values GetAttr does not write, so that those it leaves
// alone show. The names and sound fields are written with their track number.
bool queryAttributes(const PluginExports& plugin, Attributes& a) {
  // Lies outside ordinary track numbers, so a written 0 or even -1 still counts as written.
  constexpr int16_t kNoTrack = std::numeric_limits<int16_t>::min();
  const double kNotWritten = std::nan("");
  int16_t audioTrack = kNoTrack, videoTrack = kNoTrack;
  int32_t channels = 0, sampleRate = 0, bitsPerSample = 0;
  double audioSeconds = kNotWritten, videoSeconds = kNotWritten;
  char videoCodec[QTPLUGIN_CODEC_NAME_SIZE] = "", audioCodec[QTPLUGIN_CODEC_NAME_SIZE] = "";
  // Video comes first here, although the track numbers and durations are passed audio first.
  char* names[2] = {videoCodec, audioCodec};
  // Width, height and frame rate go straight into `a` with no marker, so values left unwritten
  // stay as the caller had them.
  if (plugin.codecGetAttr(&audioTrack, &videoTrack, &a.width, &a.height, &a.frameRate, &channels, &sampleRate,
                          &bitsPerSample, names, &audioSeconds, &videoSeconds) != 0)
    return false;
  if (videoTrack != kNoTrack) {
    a.videoTrack = videoTrack;
    a.videoCodec = std::string(videoCodec);
  }
  // The sound fields have no marker of their own; the track number vouches for them, and without
  // it they stay unset.
  if (audioTrack != kNoTrack) {
    a.audioTrack = audioTrack;
    a.audioCodec = std::string(audioCodec);
    a.channels = channels;
    a.sampleRate = sampleRate;
    a.bitsPerSample = bitsPerSample;
  }
  // NaN never equals itself, so only isnan can detect it.
  if (!std::isnan(videoSeconds)) a.videoSeconds = videoSeconds;
  if (!std::isnan(audioSeconds)) a.audioSeconds = audioSeconds;
  return true;
}

MovieTracks tracksOf(const Attributes& a) {
  MovieTracks m;
  // Track 0 stays 0; -1 means there is none.
  m.videoTrack = a.videoTrack.value_or(-1);
  m.audioTrack = a.audioTrack.value_or(-1);
  m.width = a.width;
  m.height = a.height;
  m.frameRate = a.frameRate;
  m.channels = a.channels.value_or(0);
  m.sampleRate = a.sampleRate.value_or(0);
  m.bits = a.bitsPerSample.value_or(0);
  return m;
}
