#include "qtplugin.h"
#include "plugin/instances.h"

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_init(const char*) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_SetParams(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                                                        int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t,
                                                        int32_t, uint32_t) {
  return 0;
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParams(int32_t, int32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParamsEx(int32_t, int32_t, uint32_t, uint32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsSrc(int32_t, int32_t, int32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsDst(int32_t, int32_t, int32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsEx(uint32_t, uint32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_start(int32_t*, int32_t, int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_start(int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_start(int32_t*, int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video(const uint8_t*, int32_t, int32_t*, int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio(const uint8_t*, int32_t, int32_t*) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_stop(int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_stop(int32_t) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_stop(void) { return -1; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_ftell(void) { return 0; }

QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_v_outformat(int32_t) { return 0; }

QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_a_outformat(int32_t) { return 0; }

QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_Check(int32_t, int32_t) { return 0; }

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_release(void) { return 0; }
