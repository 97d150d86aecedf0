/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 * qtplugin: read and write QuickTime movies through 32 plain C functions.
 *
 * Three families work on three instances that the library keeps while it is
 * loaded: the decoder family (QT_CODEC_*) and the player family (QT_Play_*)
 * each on its own movie reader, the encoder family (QT_Encoder_*) on the
 * movie writer. No object or handle crosses this interface.
 *
 * Memory. The host allocates every buffer it passes and owns it; the library
 * writes only within the sizes stated here and keeps no pointer after a call
 * returns. Outputs are written only where a function says so: an output not
 * named for a result keeps the host's value.
 *
 * Results. 0 success, -1 failure, unless a function says otherwise. A failing
 * step of opening a movie, creating a movie file or writing a track prints one
 * fixed line on standard output (and flushes it); nothing else is printed.
 * No function returns a QuickTime result code or lets an exception reach the
 * host.
 *
 * Calling order.
 *   Reader families: init -> GetAttr -> start -> decode ... -> stop -> release.
 *   Encoder family:  init -> parameter functions -> start -> video/audio ...
 *                    -> stop -> release.
 * A family holds one movie at a time; to read or write another, release and
 * init again. Call release after a failed init too: it undoes the steps that
 * init made. Each family counts its own start of the media layer, which the
 * families share, so a release ends only its own family's start. Unloading
 * the library without release leaves the movie file open and the media layer
 * started: the library's instances do nothing when they are destroyed.
 *
 * Threads. The library never calls back into the host, and every function
 * returns only when its work is done. The FFmpeg video decoders and encoders
 * it runs, its JPEG decoding and its conversions of pictures into the host's
 * frames work with threads of their own (about one a processor: by FFmpeg's
 * choice for FFmpeg's codecs, up to 16 for conversions, up to 8 for JPEG
 * pictures) for as long as a stream or a track is running; the environment
 * variable QTPLUGIN_THREADS, read each time a codec opens, sets how many (1 to
 * 64; 1: every codec and conversion works on the calling thread alone). Sound
 * codecs work on the calling thread, but for the MACE encoder, which searches
 * a stereo track's second channel on one thread more while a block converts
 * (unless QTPLUGIN_THREADS is 1). Calls come from one thread at a time; the
 * two reader families may hold movies open while the encoder writes.
 *
 * Logging. FFmpeg's log lines from the library's own codecs are not shown:
 * they come at a level past AV_LOG_TRACE, which FFmpeg's own log callback, and
 * any callback that honours av_log_get_level(), drops. The process's FFmpeg
 * log level and callback stay as the host set them.
 *
 * Units. Pictures are planar Y'CbCr 4:2:0 ('y420') of w x h pixels, in a
 * buffer of QTPLUGIN_FRAME_BYTES(w, h) = (w * 3 * h) / 2 bytes. All divisions
 * truncate; for odd sizes the planes do not lie back to back:
 *   Y'  at byte 0,                       w bytes a row,     h rows;
 *   Cb  at byte w * h,                   w / 2 bytes a row, h / 2 rows;
 *   Cr  at byte w * h + (w * h) / 4,     w / 2 bytes a row, h / 2 rows
 *   (QTPLUGIN_CB_OFFSET and QTPLUGIN_CR_OFFSET). Each chroma sample covers a
 * 2 x 2 block of pixels; an odd last column or row has none of its own. Decoding
 * writes these three planes and no other byte of the buffer; the encoder reads
 * these planes and nothing else (a picture one row high or one column wide has
 * no chroma: it is coded with neutral chroma).
 * Sound is PCM, channels interleaved. Time stamps are microseconds on the
 * movie's timeline: a frame or block starts when the movie, through its edits,
 * shows or plays it. Four-character codes are 32-bit values, first character
 * in the most significant byte.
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

/* Decode requests, the player's stream selections and its end reports. */
#define QTPLUGIN_STREAM_ANY 0
#define QTPLUGIN_STREAM_VIDEO 1
#define QTPLUGIN_STREAM_AUDIO 16
#define QTPLUGIN_STREAM_BOTH (QTPLUGIN_STREAM_VIDEO | QTPLUGIN_STREAM_AUDIO)

/* The longest path a family accepts, in bytes, without its NUL. */
#define QTPLUGIN_PATH_MAX 255

/* The size of each codec name buffer of QT_CODEC_GetAttr, in bytes: a name
 * of at most 39 characters and its NUL. */
#define QTPLUGIN_CODEC_NAME_SIZE 40

/* The bytes of one 'y420' picture of `width` x `height` pixels: (w x 3h) / 2,
 * the size of a decoded video frame and of a frame given to QT_Encoder_video. */
#define QTPLUGIN_FRAME_BYTES(width, height) (((int32_t)(width) * 3 * (int32_t)(height)) / 2)
/* Where the Cb and Cr planes of such a picture begin, in bytes. */
#define QTPLUGIN_CB_OFFSET(width, height) ((int32_t)(width) * (int32_t)(height))
#define QTPLUGIN_CR_OFFSET(width, height) \
  ((int32_t)(width) * (int32_t)(height) + ((int32_t)(width) * (int32_t)(height)) / 4)

/* The most bytes one decoded sound block takes: 16-bit and other samples as
 * the track holds them, and 8-bit samples, which arrive widened to 16 bits. */
#define QTPLUGIN_SOUND_BLOCK_BYTES 16384
#define QTPLUGIN_SOUND_BLOCK_BYTES_8BIT 32768

/* QT_Encoder_start, _video, _stop: each frame compressed on its own (direct);
 * any other value compresses the frames as a sequence. */
#define QTPLUGIN_VIDEO_PATH_DIRECT 1
#define QTPLUGIN_VIDEO_PATH_SEQUENCE 0

/* The host's codec number for "no codec", for the encoder's format look-ups. */
#define QTPLUGIN_CODEC_NONE (-1)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Decoder family ---------------------------------------------------- */

/* Starts the media layer and opens the movie file at `path` (read and write,
 * else read only) and the movie in it.
 *
 * path: in, the file's full native path, a NUL-terminated string of at most
 *       QTPLUGIN_PATH_MAX bytes; a longer or null path fails at the file step.
 *
 * Returns 0 when the movie is open. Returns -1 after printing the failing
 * step's line: "QuickTime is not installed on this computer. Exiting.\n",
 * "Could not initialize QuickTime. Exiting.\n", "OpenMovieFile error.\n" or
 * "NewMovieFromFile error.\n". Call QT_CODEC_release afterwards in either
 * case. A second init without a release in between (also after a failed
 * init) returns -1 and changes nothing. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_init(const char* path);

/* Inspects the open movie and reports its attributes; start relies on what it
 * found, so it comes between init and start.
 *
 * audioTrackNumber, videoTrackNumber: out, the sound and video tracks'
 *       numbers in the movie (from 1).
 * width, height: out, the movie's picture size in pixels (0 x 0 without video).
 * frameRate: out, video frames per second (0 without video).
 * channels, sampleRate, bitsPerSample: out, the sound's channel count, rate
 *       in hertz and sample size in bits.
 * codecNames: in, not null: the addresses of two host buffers of at least
 *       QTPLUGIN_CODEC_NAME_SIZE bytes, which receive the video compressor's
 *       and the sound format's names as NUL-terminated strings; a null buffer
 *       address is skipped.
 * audioSeconds, videoSeconds: out, the sound and video media's lengths in
 *       seconds.
 * No output may be null. The outputs of a stream that the movie lacks keep the
 * host's values (videoSeconds is written as 0 for a movie with neither stream).
 *
 * Returns 0. Returns -1, writing nothing, when an output or codecNames is null,
 * no movie is open, or init failed; returns -1 when inspecting a track failed
 * or memory ran out, the outputs written by then staying written. Prints
 * nothing. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                    int32_t* width, int32_t* height, double* frameRate,
                                                    int32_t* channels, int32_t* sampleRate,
                                                    int32_t* bitsPerSample, char** codecNames,
                                                    double* audioSeconds, double* videoSeconds);

/* Prepares the movie's video and sound streams; after GetAttr. A stream that
 * the movie lacks is marked ended, and so is sound that cannot be played (a
 * format that no decoder reads, or a configuration its decoder refuses): the
 * pass then runs as for a movie without sound, though GetAttr reports it.
 *
 * Returns 0, or -1 when the video could not be prepared (sound is then not
 * started); call QT_CODEC_stop afterwards in either case.
 * Without an open movie it returns -1 and changes nothing. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_start(void);

/* Delivers the next video frame or sound block; after a start that returned 0.
 *
 * buffer: in, the address of the host's buffer pointer; the library writes
 *       into the buffer and never changes the pointer. The buffer holds at
 *       least QTPLUGIN_FRAME_BYTES(width, height) bytes for video, and for
 *       sound QTPLUGIN_SOUND_BLOCK_BYTES (QTPLUGIN_SOUND_BLOCK_BYTES_8BIT for a
 *       track of 8-bit samples, which arrive as 16-bit signed samples).
 * size: out, the bytes written, when something was delivered.
 * track: out, the number of the track delivered, 0 when the stream served
 *       delivered nothing.
 * start, end: out, the time stamps of what was delivered in microseconds; when
 *       the stream served delivered nothing, both receive its clock.
 * request: QTPLUGIN_STREAM_ANY lets the library serve the stream whose clock
 *       lags (video on a tie); a value with bit 0 (QTPLUGIN_STREAM_VIDEO) asks
 *       for video, else one with bit 4 (QTPLUGIN_STREAM_AUDIO) for sound; any
 *       other value asks for nothing.
 * Nothing is written when no stream is served (the stream asked for has ended
 * or is absent, or nothing was asked for).
 *
 * Every pass ends: a call that serves a stream delivers a unit of it or ends
 * that stream (sound that stops decoding part-way ends there), so with
 * QTPLUGIN_STREAM_ANY a host's loop reaches the result 1 after at most one
 * call per unit of the movie and one per stream.
 *
 * Returns 1 when both streams have ended after the call, else 0 (whether or
 * not something was delivered: see `track`). Prints nothing. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_decode(uint8_t** buffer, int32_t* size, int32_t* track,
                                                   uint64_t* start, uint64_t* end, int32_t request);

/* Releases what start made, whatever state the streams are in. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_stop(void);

/* Disposes of the movie, closes its file and ends the family's start of the
 * media layer: exactly what init did, also after a failed init. Without an
 * init, or a second time, it does nothing. Always 0. The attribute records of
 * GetAttr and the decode clocks outlive it. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_CODEC_release(void);

/* ---- Player family ----------------------------------------------------- */
/* The decoder family's functions on a second reader with its own state, with
 * the differences stated below. */

/* As QT_CODEC_init. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_init(const char* path);

/* As QT_CODEC_GetAttr, without codecNames: no names are copied. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_GetAttr(int16_t* audioTrackNumber, int16_t* videoTrackNumber,
                                                   int32_t* width, int32_t* height, double* frameRate,
                                                   int32_t* channels, int32_t* sampleRate,
                                                   int32_t* bitsPerSample, double* audioSeconds,
                                                   double* videoSeconds);

/* As QT_CODEC_start, for the streams selected in `streams`: bit 0
 * (QTPLUGIN_STREAM_VIDEO) video, bit 4 (QTPLUGIN_STREAM_AUDIO) sound. A stream
 * that is absent or not selected is marked ended. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_start(int32_t streams);

/* As QT_CODEC_decode, with a result that names an ended stream whenever the
 * stream served delivered nothing (and so has ended): QTPLUGIN_STREAM_AUDIO
 * (16) when the sound has ended, else QTPLUGIN_STREAM_VIDEO (1). When
 * something was delivered, or no stream was served, QTPLUGIN_STREAM_BOTH (17)
 * once both streams have ended, else 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_decode(uint8_t** buffer, int32_t* size, int32_t* track,
                                                  uint64_t* start, uint64_t* end, int32_t request);

/* As QT_CODEC_stop, for the streams that are present and selected in
 * `streams`. Always 0. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_stop(int32_t streams);

/* As QT_CODEC_release. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Play_release(void);

/* ---- Encoder family ---------------------------------------------------- */

/* Starts the media layer and creates the movie file at `path`.
 *
 * path: in, the file's full native path, a NUL-terminated string of at most
 *       QTPLUGIN_PATH_MAX bytes.
 *
 * Returns 0 when the file is created and an empty movie is ready. Returns -1
 * after printing "QuickTime is not installed on this computer. Exiting.\n",
 * "Could not initialize QuickTime. Exiting.\n" or "create file error.
 * Exiting.\n"; what init had started is then ended again. Every other writing
 * call of the family needs the movie that a successful init creates. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_init(const char* path);

/* The parameters, between init and start. Each returns 0.
 *
 * QT_Encoder_SetParams sets everything at once:
 *   width, height: the picture size in pixels; both non-zero switch video on
 *       with parameters 1 to 6, else video is switched off and none of them
 *       is kept.
 *   frameDuration, timeScale: each frame's duration in units of the time scale
 *       (units per second) of the video media.
 *   inputFormat: the host's frames, 'y420'. codecType: the compressor's FourCC.
 *   srcChannels, srcRate (hertz), srcSampleSize (bits), srcFormat (FourCC):
 *       the PCM that the host will give.
 *   dstChannels, dstRate, dstSampleSize, dstFormat: the sound to store. Both
 *       rates non-zero keep the sound part (sound stays as it was switched),
 *       else sound is switched off and nothing of it is kept.
 * QT_Encoder_v_SetParams: the picture size; both non-zero switch video on,
 *   else off, keeping the earlier size.
 * QT_Encoder_v_SetParamsEx: the video timing, frames and compressor; both
 *   frameDuration and timeScale non-zero switch video on, else off.
 * QT_Encoder_a_SetParamsSrc: the host's PCM; channels and rate both non-zero
 *   keep it. It never switches sound on.
 * QT_Encoder_a_SetParamsDst: the stored sound; channels and rate both non-zero
 *   keep it and switch sound on, else off. Only this function switches sound on.
 * QT_Encoder_a_SetParamsEx: the source and destination sound FourCCs.
 * Values set while tracks are being written take effect at the next start.
 * The sound start refuses, with "SoundConverter open error.\n", channels
 * outside 1 to 8, rates outside 1000 to 768000 Hz and sample sizes other
 * than 8, 16, 24 or 32 bits (each format takes some of these). */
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

/* Prepares the video track when video is on, then the sound track when sound
 * is on; after init and the parameters.
 *
 * blockBytesOut: out, the sound block length in bytes that QT_Encoder_audio
 *       will take, written when sound is started.
 * blockBytes: the sound block length asked for, in bytes of the host's PCM;
 *       the library accepts it or a fallback (twice it, four times it, 20480),
 *       none of them longer than 16 MiB.
 * videoPath: QTPLUGIN_VIDEO_PATH_DIRECT, or any other value for the sequence
 *       path; pass the same value to every frame and to stop.
 *
 * Returns 0, or -1 after printing the failing step's line; a failed video
 * start leaves the sound track not started. QT_Encoder_video_start and
 * QT_Encoder_audio_start do one half each, returning 0 and doing nothing for
 * a stream that is off. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_start(int32_t* blockBytesOut, int32_t blockBytes, int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_start(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_start(int32_t* blockBytesOut, int32_t blockBytes);

/* Compresses one picture and adds it to the video track; between a successful
 * start and stop.
 *
 * frame: in, one 'y420' picture of the size set, QTPLUGIN_FRAME_BYTES(width,
 *       height) bytes.
 * reserved: not read.
 * bytesOut: out, the compressed size in bytes.
 * videoPath: as given to start.
 *
 * Returns 0, or -1 after printing the failing step's line and then
 * "video encoder error! \n". */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video(const uint8_t* frame, int32_t reserved, int32_t* bytesOut,
                                                    int32_t videoPath);

/* Converts one block of the host's PCM and adds it to the sound track;
 * between a successful start and stop.
 *
 * samples: in, one block of the length that start accepted (*blockBytesOut).
 *       A length that is not a whole number of sample frames loses nothing:
 *       the bytes of the block's last, partial frame are kept and complete
 *       by the next block, so each call converts the whole frames it can
 *       make (and *bytesOut varies by a frame). A partial frame still
 *       waiting at the stop is not sound and is dropped.
 * reserved: not read.
 * bytesOut: out, the bytes added to the track.
 *
 * Returns 0, or -1 after printing the failing step's line and then
 * "audio encoder error! \n". Before any sound start it returns 0 and writes
 * nothing. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio(const uint8_t* samples, int32_t reserved, int32_t* bytesOut);

/* Ends the video track, then the sound track, inserting each media into its
 * track; before release, which writes only what the stopped tracks hold.
 * Returns 0, or -1 after printing the failing step's line; a failed video stop
 * leaves the sound track not stopped. QT_Encoder_video_stop and
 * QT_Encoder_audio_stop do one half each. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_stop(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_video_stop(int32_t videoPath);
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_audio_stop(void);

/* The bytes of sample data added to the movie since the last successful init
 * (the movie resource not counted); 0 before any. Any time. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_ftell(void);

/* The FourCC of the video compressor or sound format that the host's codec
 * number stands for. Video: 'y420' for QTPLUGIN_CODEC_NONE and for numbers
 * the library does not know. Sound: 'NONE' for QTPLUGIN_CODEC_NONE, 'QDM2' for
 * numbers it does not know. Table look-ups, any time. */
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_v_outformat(int32_t codecId);
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_get_a_outformat(int32_t codecId);

/* Non-zero when the library supports the codec numbers, 0 otherwise: with
 * QTPLUGIN_CODEC_NONE for one kind, the other number's FourCC; with both
 * numbers, the bitwise AND of their FourCCs, non-zero for any two it knows.
 * Table look-ups, any time. */
QTPLUGIN_API uint32_t QTPLUGIN_CALL QT_Encoder_Check(int32_t audioCodecId, int32_t videoCodecId);

/* Writes the movie resource into the file, closes it and ends the family's
 * start of the media layer; tracks still running are ended first, keeping
 * their samples. 0, or -1 when writing the resource (which prints
 * "AddMovieResource error", without a line end) or closing the file failed:
 * the file is then not a complete movie. The other steps are done either way,
 * so the media layer's count stays balanced. 0 without an init. */
QTPLUGIN_API int32_t QTPLUGIN_CALL QT_Encoder_release(void);

#ifdef __cplusplus
}
#endif

#endif /* QTPLUGIN_H */
