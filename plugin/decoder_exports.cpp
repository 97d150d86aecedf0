// SPDX-License-Identifier: LGPL-2.1-or-later
#include "qtplugin.h"
#include "plugin/boundary.h"
#include "plugin/instances.h"
#include "reader/attribute_query.h"

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_init(const char* path) {
  // The one-argument boundary turns an exception into -1, the same value the host gets for an open
  // that fails.
  return boundary([&] { return decoderFamily.reader.openMovie(path); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                    int32_t* width, int32_t* height, double* frameRate,
                                                    int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample,
                                                    char** codecNames, double* audioSeconds, double* videoSeconds) {
  return boundary([&] {
    // The braced list is filled by position and several neighbours share a pointer type, so two
    // swapped entries would still compile. codecNames travels separately because the player family
    // has no such output.
    return reportAttributes(decoderFamily.reader,
                            {audioTrackNumber, videoTrackNumber, width, height, frameRate, channels, sampleRate,
                             bitsPerSample, audioSeconds, videoSeconds},
                            codecNames);
  });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_start(void) {
  // The mask is 1 | 16 = 17, so both streams are requested; stop passes the same mask.
  return boundary([] { return startStreams(decoderFamily, QTPLUGIN_STREAM_BOTH); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_decode(uint8_t** buffer, int32_t* size, int32_t* track, uint64_t* start,
                                                   uint64_t* end, int32_t request) {
  // An exception gives -1 here, distinct from the 0 and 1 that tell the host whether both streams
  // have ended.
  return boundary([&] {
    return decodeNext(decoderFamily, ReaderFamilyKind::decoder, {buffer, size, track, start, end}, request);
  });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_stop(void) {
  // The explicit 0 keeps the promised result even when an exception is caught; the one-argument
  // form would return -1.
  return boundary(0, [] { return stopStreams(decoderFamily, QTPLUGIN_STREAM_BOTH); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_release(void) {
  return boundary(0, [] { return releaseFamily(decoderFamily); });
}
