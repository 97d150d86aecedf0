# SPDX-License-Identifier: LGPL-2.1-or-later
# Cross build for 32-bit Windows (the product) with Debian's mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
#         [-DQTPLUGIN_FFMPEG_PREFIX=<where cmake/windows/build-ffmpeg.sh installed>]
set(QTPLUGIN_MINGW_ARCH i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE2 arithmetic, so that doubles round as in the 64-bit and Linux builds.
# A 32-bit host may call the exports with a stack aligned to 4 bytes only:
# -mstackrealign has every function that needs a 16-byte-aligned stack for
# SSE2 data realign it (mingw's GCC does so by default too; this keeps it so).
set(QTPLUGIN_MINGW_FLAGS "-msse2 -mfpmath=sse -mstackrealign")
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
