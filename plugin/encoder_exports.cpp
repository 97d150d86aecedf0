// SPDX-License-Identifier: LGPL-2.1-or-later
#include "qtplugin.h"
#include "plugin/boundary.h"
#include "plugin/instances.h"
#include "writer/output_formats.h"

// The stateful QT_Encoder exports act on the one global encoderWriter and take no handle, so two
// callers in a process share the same movie. The lambda captures by reference, which holds as long
// as boundary runs it before this call returns.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_init(const char* path) {
  return boundary([&] { return encoderWriter.createMovie(path); });
}

// Hands the writer all fourteen values in one call and returns 0 whatever they are, so the result
// tells the caller nothing about a value the writer cannot use.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_SetParams(int32_t width, int32_t height, int32_t frameDuration,
                                                        int32_t timeScale, uint32_t inputFormat, uint32_t codecType,
                                                        int32_t srcChannels, int32_t srcRate, int32_t srcSampleSize,
                                                        uint32_t srcFormat, int32_t dstChannels, int32_t dstRate,
                                                        int32_t dstSampleSize, uint32_t dstFormat) {
  encoderWriter.setParameters(width, height, frameDuration, timeScale, inputFormat, codecType, srcChannels, srcRate,
                         srcSampleSize, srcFormat, dstChannels, dstRate, dstSampleSize, dstFormat);
  return 0;
}

// The v_ and a_ setters split the fourteen values of QT_Encoder_SetParams into groups of 2, 4, 3,
// 3 and 2, each with its own setter in the writer.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParams(int32_t width, int32_t height) {
  encoderWriter.setVideoSize(width, height);
  return 0;
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParamsEx(int32_t frameDuration, int32_t timeScale,
                                                            uint32_t inputFormat, uint32_t codecType) {
  encoderWriter.setVideoTiming(frameDuration, timeScale, inputFormat, codecType);
  return 0;
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsSrc(int32_t channels, int32_t rate, int32_t sampleSize) {
  encoderWriter.setSoundSource(channels, rate, sampleSize);
  return 0;
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsDst(int32_t channels, int32_t rate, int32_t sampleSize) {
  encoderWriter.setSoundDestination(channels, rate, sampleSize);
  return 0;
}

// Both formats travel together here, while QT_Encoder_SetParams places each one after its own
// side's channels, rate and sample size.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsEx(uint32_t srcFormat, uint32_t dstFormat) {
  encoderWriter.setSoundFormats(srcFormat, dstFormat);
  return 0;
}

// The out pointer comes before the input of nearly the same name, the order startTracks takes them
// in as well.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_start(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath) {
  return boundary([&] { return encoderWriter.startTracks(blockBytesOut, blockBytes, videoPath); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_start(int32_t videoPath) {
  return boundary([&] { return encoderWriter.startVideo(videoPath); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_start(int32_t* blockBytesOut, int32_t blockBytes) {
  return boundary([&] { return encoderWriter.startAudio(blockBytesOut, blockBytes); });
}

// The unnamed second argument is accepted for the signature and dropped: the writer gets only the
// frame pointer, so it cannot learn the buffer's extent from this call.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video(const uint8_t* frame, int32_t, int32_t* bytesOut,
                                                    int32_t videoPath) {
  return boundary([&] { return encoderWriter.addVideoFrame(frame, bytesOut, videoPath); });
}

// As with video, the second argument is ignored and does not bound what is read from `samples`.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio(const uint8_t* samples, int32_t, int32_t* bytesOut) {
  return boundary([&] { return encoderWriter.addAudio(samples, bytesOut); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_stop(int32_t videoPath) {
  return boundary([&] { return encoderWriter.stopTracks(videoPath); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_stop(int32_t videoPath) {
  return boundary([&] { return encoderWriter.stopVideo(videoPath); });
}

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_stop(void) {
  return boundary([] { return encoderWriter.stopAudio(); });
}

// Reads the writer directly, without boundary, and reports the count as a signed 32-bit value.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_ftell(void) { return encoderWriter.bytesAdded(); }

QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_v_outformat(int32_t codecId) { return videoOutputFormat(codecId); }

QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_a_outformat(int32_t codecId) { return audioOutputFormat(codecId); }

// Takes the audio id before the video id; both are plain int32_t, so swapped arguments would
// compile. Like the two lookups above, it does not touch encoderWriter.
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_Check(int32_t audioCodecId, int32_t videoCodecId) {
  return checkOutputFormats(audioCodecId, videoCodecId);
}

// Needs no capture, since encoderWriter is a global.
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_release(void) {
  return boundary([] { return encoderWriter.finishMovie(); });
}
