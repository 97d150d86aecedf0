/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A host that loads the library at run time, decodes a whole movie through
 * the decoder family and then says which of FFmpeg's libraries its process
 * has mapped, read from /proc/self/maps: one line "mapped NAME" for each.
 *   ffmpeg_mapping_host LIBRARY MOVIE
 * Exits 0 when the movie decoded, 1 when a step failed, 2 on bad usage. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qtplugin.h"

static void* symbol(void* library, const char* name) {
  void* found = dlsym(library, name);
  if (found == NULL) {
    fprintf(stderr, "ffmpeg_mapping_host: the library does not export %s\n", name);
    exit(2);
  }
  return found;
}

/* Decodes the movie to its end: 0, or -1 when a step failed. */
static int decodeMovie(void* library, const char* path) {
  int32_t (*init)(const char*) = (int32_t(*)(const char*))symbol(library, "QT_CODEC_init");
  int32_t (*getAttr)(int16_t*, int16_t*, int32_t*, int32_t*, double*, int32_t*, int32_t*, int32_t*, char**, double*,
                     double*) = (int32_t(*)(int16_t*, int16_t*, int32_t*, int32_t*, double*, int32_t*, int32_t*,
                                            int32_t*, char**, double*, double*))symbol(library, "QT_CODEC_GetAttr");
  int32_t (*start)(void) = (int32_t(*)(void))symbol(library, "QT_CODEC_start");
  int32_t (*decode)(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t) =
      (int32_t(*)(uint8_t**, int32_t*, int32_t*, uint64_t*, uint64_t*, int32_t))symbol(library, "QT_CODEC_decode");
  int32_t (*stop)(void) = (int32_t(*)(void))symbol(library, "QT_CODEC_stop");
  int32_t (*release)(void) = (int32_t(*)(void))symbol(library, "QT_CODEC_release");
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, rate = 0, bits = 0, units = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
  char videoName[QTPLUGIN_CODEC_NAME_SIZE], audioName[QTPLUGIN_CODEC_NAME_SIZE];
  char* names[2] = {videoName, audioName};
  uint8_t* buffer = NULL;
  int result = -1;
  if (init(path) == 0 && getAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &rate, &bits,
                                 names, &audioSeconds, &videoSeconds) == 0) {
    const int32_t frameBytes = QTPLUGIN_FRAME_BYTES(width, height);
    buffer = malloc(frameBytes > QTPLUGIN_SOUND_BLOCK_BYTES_8BIT ? (size_t)frameBytes : QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
    if (buffer != NULL && start() == 0) {
      int32_t size = 0, track = 0;
      uint64_t from = 0, to = 0;
      while (decode(&buffer, &size, &track, &from, &to, QTPLUGIN_STREAM_ANY) == 0) units += track != 0;
      printf("decoded %d units\n", (int)units);
      result = units > 0 ? 0 : -1;
    }
    stop();
  }
  release();
  free(buffer);
  return result;
}

static void printMappedFfmpeg(void) {
  static const char* const names[] = {"libavutil.so.", "libavcodec.so.", "libswscale.so.", "libswresample.so."};
  int mapped[4] = {0, 0, 0, 0};
  char line[4096];
  size_t i;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == NULL) {
    perror("/proc/self/maps");
    exit(1);
  }
  while (fgets(line, sizeof line, maps) != NULL)
    for (i = 0; i < 4; ++i)
      if (strstr(line, names[i]) != NULL) mapped[i] = 1;
  fclose(maps);
  for (i = 0; i < 4; ++i)
    if (mapped[i]) printf("mapped %s\n", names[i]);
}

int main(int argc, char** argv) {
  void* library;
  int result;
  if (argc != 3) {
    fprintf(stderr, "usage: ffmpeg_mapping_host LIBRARY MOVIE\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "ffmpeg_mapping_host: %s\n", dlerror());
    return 2;
  }
  result = decodeMovie(library, argv[2]);
  printMappedFfmpeg();
  /* Not closed: FFmpeg's libraries, once loaded, stay for the process anyway. */
  return result == 0 ? 0 : 1;
}
