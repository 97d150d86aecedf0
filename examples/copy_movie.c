/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* copy_movie: the shortest complete host of qtplugin. It loads the library at
 * run time, as a media application does, prints a movie's attributes, decodes
 * the whole movie through the scheduler and writes a copy through the encoder
 * family (Photo JPEG pictures, 16-bit big-endian sound).
 *
 *   copy_movie LIBRARY IN.mov OUT.mov
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qtplugin.h"

#ifdef _WIN32
#include <windows.h>
/* Copies a movie by feeding the library's decoder into its encoder. After main has loaded the
   library and filled struct Plugin, copyMovie opens the input, describes it to the encoder and
   starts both sides, and copyUnits passes units across until the stream ends. Pictures go straight
   over, while sound is regrouped by addSound, because its block length is known only once the
   encoder has started. Both families are released before main unloads the library. These macros
   hide the platform's loader from the rest. */
#define openLibrary(path) ((void*)LoadLibraryA(path))
#define librarySymbol(library, name) ((void*)GetProcAddress((HMODULE)(library), name))
#define closeLibrary(library) FreeLibrary((HMODULE)(library))
#else
#include <dlfcn.h>
/* RTLD_NOW binds the library's undefined functions here, so a missing dependency fails the load
   instead of a later call; RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
   later. */
#define openLibrary(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define librarySymbol(library, name) dlsym(library, name)
#define closeLibrary(library) dlclose(library)
#endif

/* The exports this host calls, with their prototypes from qtplugin.h. */
struct Plugin {
  /* These types must match the exports in arguments and calling convention: the addresses are
     stored through void pointers, so the compiler cannot notice a difference. */
  int32_t(QTPLUGIN_CALL* codecInit)(const char*);
  int32_t(QTPLUGIN_CALL* codecGetAttr)(int16_t*, int16_t*, int32_t*, int32_t*, double*, int32_t*, int32_t*,
                                       int32_t*, char**, double*, double*);
  int32_t(QTPLUGIN_CALL* codecStart)(void);
  int32_t(QTPLUGIN_CALL* codecDecode)(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t);
  int32_t(QTPLUGIN_CALL* codecStop)(void);
  int32_t(QTPLUGIN_CALL* codecRelease)(void);
  int32_t(QTPLUGIN_CALL* encoderInit)(const char*);
  int32_t(QTPLUGIN_CALL* encoderSetParams)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t,
                                           int32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t);
  int32_t(QTPLUGIN_CALL* encoderSetAudioDestination)(int32_t, int32_t, int32_t);
  int32_t(QTPLUGIN_CALL* encoderStart)(int32_t*, int32_t, int32_t);
  int32_t(QTPLUGIN_CALL* encoderVideo)(const uint8_t*, int32_t, int32_t*, int32_t);
  int32_t(QTPLUGIN_CALL* encoderAudio)(const uint8_t*, int32_t, int32_t*);
  int32_t(QTPLUGIN_CALL* encoderStop)(int32_t);
  int32_t(QTPLUGIN_CALL* encoderRelease)(void);
};

/* Returns nonzero when found, so that loadPlugin can chain the calls with &&. */
static int resolve(void* library, void** slot, const char* name) {
  *slot = librarySymbol(library, name);
  if (*slot == NULL) fprintf(stderr, "copy_movie: the library does not export %s\n", name);
  return *slot != NULL;
}

/* Stops at the first missing export, leaving the later pointers unset, so the struct may be used
   only after a nonzero result. */
static int loadPlugin(void* library, struct Plugin* p) {
  return resolve(library, (void**)&p->codecInit, "QT_CODEC_init") &&
         resolve(library, (void**)&p->codecGetAttr, "QT_CODEC_GetAttr") &&
         resolve(library, (void**)&p->codecStart, "QT_CODEC_start") &&
         resolve(library, (void**)&p->codecDecode, "QT_CODEC_decode") &&
         resolve(library, (void**)&p->codecStop, "QT_CODEC_stop") &&
         resolve(library, (void**)&p->codecRelease, "QT_CODEC_release") &&
         resolve(library, (void**)&p->encoderInit, "QT_Encoder_init") &&
         resolve(library, (void**)&p->encoderSetParams, "QT_Encoder_SetParams") &&
         resolve(library, (void**)&p->encoderSetAudioDestination, "QT_Encoder_a_SetParamsDst") &&
         resolve(library, (void**)&p->encoderStart, "QT_Encoder_start") &&
         resolve(library, (void**)&p->encoderVideo, "QT_Encoder_video") &&
         resolve(library, (void**)&p->encoderAudio, "QT_Encoder_audio") &&
         resolve(library, (void**)&p->encoderStop, "QT_Encoder_stop") &&
         resolve(library, (void**)&p->encoderRelease, "QT_Encoder_release");
}

/* The movie's attributes, as GetAttr reports them. */
struct Attributes {
  /* This program takes track number 0 to mean that the movie has no such track. */
  int16_t audioTrack, videoTrack;
  int32_t width, height, channels, sampleRate, bitsPerSample;
  double frameRate, audioSeconds, videoSeconds;
  char videoCodec[QTPLUGIN_CODEC_NAME_SIZE], audioCodec[QTPLUGIN_CODEC_NAME_SIZE];
};

/* Sound collected into blocks of the length the encoder accepted. */
struct SoundBlocks {
  /* Allocated and freed by copyMovie. Between successful addSound calls filled stays below length;
     a length of 0 means that sound is not copied. */
  uint8_t* data;
  int32_t filled, length;
};

/* Cuts decoded sound of whatever size into full blocks and keeps the rest for the next call. With
   length 16384 and 10000 bytes held, 20000 new bytes complete one block with 6384, and the other
   13616 wait. */
static int addSound(const struct Plugin* p, struct SoundBlocks* blocks, const uint8_t* pcm, int32_t size) {
  while (size > 0) {
    int32_t take = blocks->length - blocks->filled;
    int32_t added = 0;
    if (take > size) take = size;
    memcpy(blocks->data + blocks->filled, pcm, (size_t)take);
    blocks->filled += take;
    pcm += take;
    size -= take;
    /* A block still short here means that the input has run out, since take was limited by size. */
    if (blocks->filled < blocks->length) break;
    if (p->encoderAudio(blocks->data, 0, &added) != 0) return -1;
    blocks->filled = 0;
  }
  return 0;
}

/* Decodes the open movie to its end and hands every unit to the encoder. */
static int copyUnits(const struct Plugin* p, const struct Attributes* a, struct SoundBlocks* blocks,
                     int32_t frameBytes) {
  /* One buffer receives both kinds of unit, so it must hold the larger of a picture and a sound
     block. */
  const int32_t bufferBytes = frameBytes > QTPLUGIN_SOUND_BLOCK_BYTES_8BIT ? frameBytes : QTPLUGIN_SOUND_BLOCK_BYTES_8BIT;
  uint8_t* buffer = malloc((size_t)bufferBytes);
  int64_t frames = 0, soundBytes = 0;
  /* A failed allocation skips the loop and the final block, and free accepts the null pointer. */
  int failed = buffer == NULL;
  while (!failed) {
    int32_t size = 0, track = 0, added = 0;
    uint64_t start = 0, end = 0;
    const int32_t ended = p->codecDecode(&buffer, &size, &track, &start, &end, QTPLUGIN_STREAM_ANY);
    /* The test against 0 matters when the movie has no video: videoTrack is then 0 too and would
       match a call that delivered nothing. */
    if (track != 0 && track == a->videoTrack) {
      failed = p->encoderVideo(buffer, 0, &added, QTPLUGIN_VIDEO_PATH_DIRECT) != 0;
      ++frames;
    } else if (track != 0 && track == a->audioTrack && blocks->length > 0) {
      failed = addSound(p, blocks, buffer, size) != 0;
      soundBytes += size;
    }
    /* Checked only after the unit has been handled, so one delivered together with the end is
       still copied. */
    if (ended == 1) break;
  }
  /* The encoder takes whole blocks only: the last one is filled with silence. */
  if (!failed && blocks->filled > 0) {
    int32_t added = 0;
    /* Zero is silence in signed 16-bit sound, so the padding adds no click of its own making. */
    memset(blocks->data + blocks->filled, 0, (size_t)(blocks->length - blocks->filled));
    failed = p->encoderAudio(blocks->data, 0, &added) != 0;
  }
  free(buffer);
  printf("copied %lld frames and %lld bytes of sound\n", (long long)frames, (long long)soundBytes);
  return failed ? -1 : 0;
}

static int copyMovie(const struct Plugin* p, const char* in, const char* out) {
  struct Attributes a;
  char* names[2];
  struct SoundBlocks blocks = {NULL, 0, 0};
  int32_t blockBytes = 0, result = -1;
  memset(&a, 0, sizeof a);
  /* GetAttr is given both name buffers through this array, video first, then sound. */
  names[0] = a.videoCodec;
  names[1] = a.audioCodec;
  if (p->codecInit(in) != 0 || p->codecGetAttr(&a.audioTrack, &a.videoTrack, &a.width, &a.height, &a.frameRate,
                                               &a.channels, &a.sampleRate, &a.bitsPerSample, names,
                                               &a.audioSeconds, &a.videoSeconds) != 0) {
    p->codecRelease();
    return -1;
  }
  printf("%s: %dx%d at %.3f fps, video '%s' (track %d, %.3f s), sound '%s' (track %d, %d channels, %d Hz, %d bits)\n",
         in, (int)a.width, (int)a.height, a.frameRate, a.videoCodec, a.videoTrack, a.videoSeconds, a.audioCodec,
         a.audioTrack, (int)a.channels, (int)a.sampleRate, (int)a.bitsPerSample);

  if (p->encoderInit(out) == 0) {
    /* Frames at the source's rate in a 90 kHz time scale; 8-bit sound comes
     * out of the reader widened to 16 bits, which is what the encoder takes. */
    const int32_t timeScale = 90000;
    /* Rounded to the nearest unit: 25 fps gives 3600, and 29.97 fps gives 3003. Without a known
       rate, 3600 stands for 25 fps. */
    const int32_t frameDuration = a.frameRate > 0 ? (int32_t)(timeScale / a.frameRate + 0.5) : 3600;
    const int32_t soundBits = a.bitsPerSample == 8 ? 16 : a.bitsPerSample;
    /* A movie without sound, or with sound of another width, is copied as pictures only. */
    const int copySound = a.audioTrack != 0 && soundBits == 16;
    p->encoderSetParams(a.width, a.height, frameDuration, timeScale, QTPLUGIN_FOURCC('y', '4', '2', '0'),
                        QTPLUGIN_FOURCC('j', 'p', 'e', 'g'), a.channels, a.sampleRate, soundBits,
                        QTPLUGIN_FOURCC('N', 'O', 'N', 'E'), a.channels, a.sampleRate, 16,
                        QTPLUGIN_FOURCC('t', 'w', 'o', 's'));
    if (copySound) p->encoderSetAudioDestination(a.channels, a.sampleRate, 16);
    /* The reader starts only if the encoder did. If either fails, result keeps its initial -1, and
       the stops and releases below still run. */
    if (p->encoderStart(&blockBytes, QTPLUGIN_SOUND_BLOCK_BYTES, QTPLUGIN_VIDEO_PATH_DIRECT) == 0 && p->codecStart() == 0) {
      blocks.length = copySound ? blockBytes : 0;
      /* malloc(0) may return NULL, which the next line would take for a failure, so a movie
         without copied sound gets one byte. */
      blocks.data = malloc(blocks.length > 0 ? (size_t)blocks.length : 1);
      result = blocks.data != NULL ? copyUnits(p, &a, &blocks, QTPLUGIN_FRAME_BYTES(a.width, a.height)) : -1;
      free(blocks.data);
    }
    p->codecStop();
    /* A copy whose units all went through still counts as failed if the encoder cannot stop or
       release properly. */
    if (p->encoderStop(QTPLUGIN_VIDEO_PATH_DIRECT) != 0) result = -1;
  }
  if (p->encoderRelease() != 0) result = -1;
  p->codecRelease();
  return result;
}

int main(int argc, char** argv) {
  struct Plugin plugin;
  void* library;
  int result;
  if (argc != 4) {
    fprintf(stderr, "usage: copy_movie LIBRARY IN.mov OUT.mov\n");
    return 2;
  }
  library = openLibrary(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "copy_movie: cannot load %s\n", argv[1]);
    return 2;
  }
  result = loadPlugin(library, &plugin) ? copyMovie(&plugin, argv[2], argv[3]) : -1;
  /* Comes after copyMovie has returned, because the pointers in plugin are invalid once the
     library is unloaded. */
  closeLibrary(library);
  if (result != 0) fprintf(stderr, "copy_movie: copying %s failed\n", argv[2]);
  /* Exit status 1 covers a missing export or a failed copy; 2 is kept for wrong usage or a library
     that does not load. */
  return result == 0 ? 0 : 1;
}
