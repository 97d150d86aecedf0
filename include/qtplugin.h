/*
 * qtplugin: read and write QuickTime movies through 32 plain C functions.
 *
 * Three families work on three instances that the library keeps while it is
 * loaded; no object crosses this interface. The host owns every buffer it
 * passes, and the library keeps no pointer after a call returns. Calls come
 * from one thread at a time.
 *
 * Reader families (decoder QT_CODEC_*, player QT_Play_*):
 *   init(path) -> GetAttr -> start -> decode ... -> stop -> release
 * Encoder family (QT_Encoder_*):
 *   init(path) -> parameter functions -> start -> video/audio ... -> stop -> release
 *
 * Results: 0 success, -1 failure (a failing step of opening, creating or
 * writing prints one line on standard output). Pictures are planar Y'CbCr
 * 4:2:0 ('y420'): Y' (w x h), then Cb and Cr (w/2 x h/2 each). Time stamps are
 * microseconds.
 */
#ifndef QTPLUGIN_H
#define QTPLUGIN_H

#include <stdint.h>

/* Hosts load the library at run time; the tests link its code statically, so
 * the declarations are not marked dllimport. */
#if defined(_WIN32)
#  if defined(QTPLUGIN_BUILDING)
#    define QTPLUGIN_API __declspec(dllexport)
#  else
#    define QTPLUGIN_API
#  endif
#elif defined(__GNUC__)
#  define QTPLUGIN_API __attribute__((visibility("default")))
#else
#  define QTPLUGIN_API
#endif

/* The platform's default C calling convention; 32-bit Windows hosts may call
 * with a 4-byte-aligned stack, so the exports realign it there. */
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#  define QTPLUGIN_CALL __attribute__((force_align_arg_pointer))
#else
#  define QTPLUGIN_CALL
#endif

/* Four-character codes: the first character is the most significant byte. */
#define QTPLUGIN_FOURCC(a, b, c, d) \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d))

/* Results. */
#define QTPLUGIN_OK 0
#define QTPLUGIN_FAILED (-1)

/* decode requests and the player's stream selections. */
#define QTPLUGIN_STREAM_ANY 0
#define QTPLUGIN_STREAM_VIDEO 1
#define QTPLUGIN_STREAM_AUDIO 16

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Decoder family ---------------------------------------------------- */

/* Opens the movie at `path` (full path, at most 255 characters). 0, or -1
 * with a message printed. Call QT_CODEC_release afterwards in either case. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_init(const char* path);

/* Reports the open movie's attributes; outputs for absent streams keep the
 * host's values. codecNames (not null) points at two host buffers of at least
 * 40 bytes, for the video compressor's and the sound format's names; a null
 * buffer is skipped. 0, or -1 (nothing written) when no movie is open. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                    int32_t* width, int32_t* height, double* frameRate,
                                                    int32_t* channels, int32_t* sampleRate,
                                                    int32_t* bitsPerSample, char** codecNames,
                                                    double* audioSeconds, double* videoSeconds);

/* Prepares the movie's video and sound streams; after GetAttr. 0 or -1. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_start(void);

/* Delivers the next frame or sound block into *buffer (the pointer itself is
 * not changed): `request` 0 lets the library choose by time, 1 asks for video,
 * 16 for sound. *track is the track delivered, 0 for nothing. 1 when both
 * streams have ended, else 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_decode(uint8_t** buffer, int32_t* size, int32_t* track,
                                                   uint64_t* start, uint64_t* end, int32_t request);

/* Releases the streams. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_stop(void);

/* Closes the movie and undoes what init did, also after a failed init. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_release(void);

/* ---- Player family: the decoder's functions on a second instance -------- */

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_init(const char* path);

/* As QT_CODEC_GetAttr, without codec names. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                   int32_t* width, int32_t* height, double* frameRate,
                                                   int32_t* channels, int32_t* sampleRate,
                                                   int32_t* bitsPerSample, double* audioSeconds,
                                                   double* videoSeconds);

/* `streams`: bit 0 (1) video, bit 4 (16) sound; only those are started. 0 or -1. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_start(int32_t streams);

/* As QT_CODEC_decode; the result names the ended streams: 16 sound, 1 video,
 * 17 both, otherwise 0, or -1 when the request failed. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_decode(uint8_t** buffer, int32_t* size, int32_t* track,
                                                  uint64_t* start, uint64_t* end, int32_t request);

/* Stops the selected streams. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_stop(int32_t streams);

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_release(void);

/* ---- Encoder family ---------------------------------------------------- */

/* Creates the movie file at `path` (full path, at most 255 characters). 0, or
 * -1 with a message printed. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_init(const char* path);

/* All parameters at once; FourCC values for the formats. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_SetParams(int32_t width, int32_t height, int32_t frameDuration,
                                                        int32_t timeScale, uint32_t inputFormat,
                                                        uint32_t codecType, int32_t srcChannels,
                                                        int32_t srcRate, int32_t srcSampleSize,
                                                        uint32_t srcFormat, int32_t dstChannels,
                                                        int32_t dstRate, int32_t dstSampleSize,
                                                        uint32_t dstFormat);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParams(int32_t width, int32_t height);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_v_SetParamsEx(int32_t frameDuration, int32_t timeScale,
                                                            uint32_t inputFormat, uint32_t codecType);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsSrc(int32_t channels, int32_t rate, int32_t sampleSize);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsDst(int32_t channels, int32_t rate, int32_t sampleSize);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_a_SetParamsEx(uint32_t srcFormat, uint32_t dstFormat);

/* Prepares the video track (videoPath 1: each frame compressed on its own,
 * otherwise as a sequence) and the sound track; *blockBytesOut receives the
 * sound block length accepted for the `blockBytes` asked for. 0 or -1. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_start(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_start(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_start(int32_t* blockBytesOut, int32_t blockBytes);

/* Adds one 4:2:0 frame; *bytesOut receives the compressed size. The second
 * parameter is not read. 0 or -1. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video(const uint8_t* frame, int32_t reserved, int32_t* bytesOut,
                                                    int32_t videoPath);

/* Adds one block of PCM of the accepted length. The second parameter is not read. 0 or -1. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio(const uint8_t* samples, int32_t reserved, int32_t* bytesOut);

QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_stop(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_stop(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_stop(void);

/* Bytes of media data added to the movie so far; any time. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_ftell(void);

/* The FourCC that a host's video or audio format number stands for (-1: none);
 * table look-ups, any time. */
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_v_outformat(int32_t codecId);
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_a_outformat(int32_t codecId);

/* Non-zero when both numbers (-1: none) are supported, 0 otherwise. */
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_Check(int32_t audioCodecId, int32_t videoCodecId);

/* Writes the movie resource, closes the file and undoes what init did. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_release(void);

#ifdef __cplusplus
}
#endif

#endif /* QTPLUGIN_H */
