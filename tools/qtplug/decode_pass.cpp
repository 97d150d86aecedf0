// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/decode_pass.h"

#include <algorithm>
#include <vector>

// Reads a movie's attributes and drives its decode pass from start to stop. query has to fill the
// MovieTracks first, since runDecodePass uses its track numbers to choose the streams and tell
// video from sound, and its size to allot the buffer. The codec names are dropped.
int32_t ReaderFamily::query(MovieTracks& m) const {
  char video[QTPLUGIN_CODEC_NAME_SIZE] = "", audio[QTPLUGIN_CODEC_NAME_SIZE] = "";
  char* names[2] = {video, audio};
  return player ? e.playGetAttr(&m.audioTrack, &m.videoTrack, &m.width, &m.height, &m.frameRate, &m.channels,
                                &m.sampleRate, &m.bits, &m.audioSeconds, &m.videoSeconds)
                : e.codecGetAttr(&m.audioTrack, &m.videoTrack, &m.width, &m.height, &m.frameRate, &m.channels,
                                 &m.sampleRate, &m.bits, names, &m.audioSeconds, &m.videoSeconds);
}

bool runDecodePass(const ReaderFamily& family, const MovieTracks& m, const std::function<bool(const Delivery&)>& take) {
  const bool hasVideo = m.videoTrack > 0, hasAudio = m.audioTrack > 0;
  const int32_t streams = (hasVideo ? QTPLUGIN_STREAM_VIDEO : 0) | (hasAudio ? QTPLUGIN_STREAM_AUDIO : 0);
  // With neither track known, both streams are asked for.
  if (family.start(streams ? streams : QTPLUGIN_STREAM_BOTH) != 0) {
    family.stop(QTPLUGIN_STREAM_BOTH);
    return false;
  }
  // A negative frame size counts as 0. One buffer serves both streams, so it takes the larger
  // need.
  const size_t frameBytes = size_t(std::max(QTPLUGIN_FRAME_BYTES(m.width, m.height), 0));
  std::vector<uint8_t> memory(std::max<size_t>(frameBytes, QTPLUGIN_SOUND_BLOCK_BYTES_8BIT));
  uint8_t* buffer = memory.data();
  // A pass ends when the family says so; a stream that never does is cut off.
  for (uint64_t request = 0; request < (uint64_t(1) << 32); ++request) {
    int32_t size = 0, track = 0;
    uint64_t start = 0, end = 0;
    const int32_t result = family.decode(&buffer, &size, &track, &start, &end);
    // Handed on before the result is judged, so data arriving with the final result still counts.
    if (track > 0 && size > 0 && !take(Delivery{track == m.videoTrack, buffer, size_t(size), start, end})) break;
    // A result of -1 does not end the pass; anything lower does.
    if (family.finished(result) || result < -1) break;
  }
  family.stop(QTPLUGIN_STREAM_BOTH);
  return true;
}
