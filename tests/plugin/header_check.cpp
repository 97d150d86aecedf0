// SPDX-License-Identifier: LGPL-2.1-or-later
// The public header compiles on its own as C++17, and its sizes are the contract's.
#include "qtplugin.h"

static_assert(QTPLUGIN_FOURCC('y', '4', '2', '0') == 0x79343230u, "FourCC order");
static_assert(QTPLUGIN_FRAME_BYTES(320, 240) == 115200, "Y' plane, then Cb and Cr of a quarter each");
static_assert(QTPLUGIN_FRAME_BYTES(2, 2) == 6, "one chroma sample of each kind for four pixels");
static_assert(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT == 2 * QTPLUGIN_SOUND_BLOCK_BYTES, "8-bit samples widen to 16 bits");
static_assert(QTPLUGIN_STREAM_BOTH == 17, "both streams' bits");
