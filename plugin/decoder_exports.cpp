#include "qtplugin.h"
#include "plugin/boundary.h"
#include "plugin/instances.h"
#include "reader/attribute_query.h"

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_init(const char* path) {
  return boundary([&] { return decoderReader.openMovie(path); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                    int32_t* width, int32_t* height, double* frameRate,
                                                    int32_t* channels, int32_t* sampleRate, int32_t* bitsPerSample,
                                                    char** codecNames, double* audioSeconds, double* videoSeconds) {
  return boundary([&] {
    return reportAttributes(decoderReader,
                            {audioTrackNumber, videoTrackNumber, width, height, frameRate, channels, sampleRate,
                             bitsPerSample, audioSeconds, videoSeconds},
                            codecNames);
  });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_start(void) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_decode(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t) {
  return -1;
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_stop(void) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_release(void) {
  return boundary(0, [] { return decoderReader.closeMovie(); });
}
