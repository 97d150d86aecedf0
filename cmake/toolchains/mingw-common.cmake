# SPDX-License-Identifier: LGPL-2.1-or-later
# What the two mingw-w64 toolchain files share. They set QTPLUGIN_MINGW_ARCH
# (i686 or x86_64), CMAKE_SYSTEM_PROCESSOR and QTPLUGIN_MINGW_FLAGS first.
if(NOT QTPLUGIN_MINGW_ARCH)
  message(FATAL_ERROR "use mingw-i686.cmake or mingw-x86_64.cmake as the toolchain file")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(_qtplugin_triplet ${QTPLUGIN_MINGW_ARCH}-w64-mingw32)

# The posix thread model: the win32 one has no std::thread or std::mutex.
find_program(QTPLUGIN_MINGW_GCC ${_qtplugin_triplet}-gcc-posix REQUIRED)
set(CMAKE_C_COMPILER ${QTPLUGIN_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${_qtplugin_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_qtplugin_triplet}-windres)
set(CMAKE_C_FLAGS_INIT "${QTPLUGIN_MINGW_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QTPLUGIN_MINGW_FLAGS}")

# Everything linked statically (libgcc, libstdc++, winpthread, zlib, FFmpeg),
# so that the DLL and the test programs need no DLL beside them; the static
# libraries are also the ones that find_library picks.
foreach(_qtplugin_kind EXE SHARED MODULE)
  set(CMAKE_${_qtplugin_kind}_LINKER_FLAGS_INIT "-static")
endforeach()
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-static-libraries.cmake")

# The static FFmpeg of cmake/windows/build-ffmpeg.sh, at that script's default
# place unless told otherwise.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_qtplugin_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_qtplugin_cache "$ENV{HOME}/.cache")
endif()
set(QTPLUGIN_FFMPEG_PREFIX "${_qtplugin_cache}/qtplugin-ffmpeg/${QTPLUGIN_MINGW_ARCH}"
  CACHE PATH "Prefix of the static FFmpeg built by cmake/windows/build-ffmpeg.sh")
# And the static TurboJPEG of cmake/windows/build-libjpeg-turbo.sh.
set(QTPLUGIN_TURBOJPEG_PREFIX "${_qtplugin_cache}/qtplugin-libjpeg-turbo/${QTPLUGIN_MINGW_ARCH}"
  CACHE PATH "Prefix of the static libjpeg-turbo built by cmake/windows/build-libjpeg-turbo.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QTPLUGIN_FFMPEG_PREFIX QTPLUGIN_TURBOJPEG_PREFIX)

# The target's own root beside the compiler (<bindir>/../<triplet>), and FFmpeg's.
get_filename_component(_qtplugin_bindir "${QTPLUGIN_MINGW_GCC}" DIRECTORY)
get_filename_component(QTPLUGIN_MINGW_SYSROOT "${_qtplugin_bindir}/../${_qtplugin_triplet}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH "${QTPLUGIN_MINGW_SYSROOT}" "${QTPLUGIN_FFMPEG_PREFIX}" "${QTPLUGIN_TURBOJPEG_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the target's .pc files and gives the static link line
# (FFmpeg's dependencies are in its Libs.private).
set(ENV{PKG_CONFIG_LIBDIR}
    "${QTPLUGIN_FFMPEG_PREFIX}/lib/pkgconfig:${QTPLUGIN_TURBOJPEG_PREFIX}/lib/pkgconfig:${QTPLUGIN_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments to supply to pkg-config")

# Tests and other built programs run under wine.
find_program(WINE_EXECUTABLE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_EXECUTABLE}")
