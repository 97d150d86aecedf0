// SPDX-License-Identifier: LGPL-2.1-or-later
#include "qtplugin.h"
#include "plugin/boundary.h"
#include "plugin/instances.h"
#include "reader/attribute_query.h"

// The player works on playerFamily alone, so its movie is separate from the one behind
// decoderFamily.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_init(const char* path) {
  return boundary([&] { return playerFamily.reader.openMovie(path); });
}

// The ten pointers are gathered in a braced list by position. Neighbours share types (two
// int16_t*, then several int32_t*), so a changed order would compile and fill the wrong outputs.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                   int32_t* width, int32_t* height, double* frameRate,
                                                   int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample,
                                                   double* audioSeconds, double* videoSeconds) {
  return boundary([&] {
    return reportAttributes(playerFamily.reader,
                            {audioTrackNumber, videoTrackNumber, width, height, frameRate, channels, sampleRate,
                             bitsPerSample, audioSeconds, videoSeconds});
  });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_start(int32_t streams) {
  return boundary([&] { return startStreams(playerFamily, streams); });
}

// The kind is passed beside the family, so decodeNext, which gets the family as an argument, is
// told that it serves the player.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_decode(uint8_t** buffer, int32_t* size, int32_t* track, uint64_t* start,
                                                  uint64_t* end, int32_t request) {
  return boundary([&] {
    return decodeNext(playerFamily, ReaderFamilyKind::player, {buffer, size, track, start, end}, request);
  });
}

// Stop and release pass boundary a 0 ahead of the body, unlike the other player exports.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_stop(int32_t streams) {
  return boundary(0, [&] { return stopStreams(playerFamily, streams); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_release(void) {
  return boundary(0, [] { return releaseFamily(playerFamily); });
}
