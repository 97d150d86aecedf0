# SPDX-License-Identifier: LGPL-2.1-or-later
# Cross build for 64-bit Windows with Debian's mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
#         [-DQTPLUGIN_FFMPEG_PREFIX=<where cmake/windows/build-ffmpeg.sh installed>]
set(QTPLUGIN_MINGW_ARCH x86_64)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QTPLUGIN_MINGW_FLAGS "")
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
