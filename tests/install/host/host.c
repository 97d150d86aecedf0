/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* A tiny host built out of tree against the installed package: it links the
 * library and prints a movie's picture size. */
#include <qtplugin.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host MOVIE\n");
    return 2;
  }
  if (QT_CODEC_init(argv[1]) != 0) {
    QT_CODEC_release();
    return 1;
  }
  int16_t audioTrack = 0, videoTrack = 0;
  int32_t width = 0, height = 0, channels = 0, rate = 0, bits = 0;
  double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
  char videoName[40] = "", audioName[40] = "";
  char* names[2] = {videoName, audioName};
  const int32_t result = QT_CODEC_GetAttr(&audioTrack, &videoTrack, &width, &height, &frameRate, &channels,
                                          &rate, &bits, names, &audioSeconds, &videoSeconds);
  QT_CODEC_release();
  if (result != 0) return 1;
  printf("%dx%d\n", (int)width, (int)height);
  return 0;
}
