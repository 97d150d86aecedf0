/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* The public header compiles on its own as C99, its sizes usable as constants. */
#include "qtplugin.h"

static char codecName[QTPLUGIN_CODEC_NAME_SIZE];
static char path[QTPLUGIN_PATH_MAX + 1];
static uint8_t frame[QTPLUGIN_FRAME_BYTES(16, 8)];

int qtpluginHeaderCheck(void) {
  return QTPLUGIN_FOURCC('y', '4', '2', '0') == 0x79343230u && sizeof codecName + sizeof path + sizeof frame == 488
             ? 0
             : 1;
}
