#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# build-ffmpeg.sh ARCH [PREFIX]
# Builds the static FFmpeg libraries that the Windows plug-in links (libavcodec,
# libavutil, libswscale, libswresample, with the codecs the design uses) for
# ARCH (i686 or x86_64) with mingw-w64, from Debian's source package of the same
# version as the Linux build's libavcodec-dev, and installs them into PREFIX
# (by default ${XDG_CACHE_HOME:-$HOME/.cache}/qtplugin-ffmpeg/ARCH).
#
# PREFIX is a cache: a stamp file records the FFmpeg version and a hash of the
# configure line and the toolchain's package versions, and when it matches,
# nothing is done. Otherwise PREFIX is emptied and built anew.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cross-build-steps.sh
. "$here/cross-build-steps.sh"
cross_build_target qtplugin-ffmpeg "$@"
# FFmpeg keeps the compiler's defaults for i686 (x87 arithmetic in its C
# code; its SIMD code is chosen at run time). With -msse2, which -mfpmath=sse
# needs, GCC realigns mingw's 4-byte-aligned stack in some functions and so
# takes the frame pointer register that FFmpeg's inline assembly needs
# ("'asm' operand has impossible constraints" in libavcodec/x86/cabac.h).
# -mstackrealign is not needed: FFmpeg realigns the stack at its entry points.
if [ "$arch" = i686 ]; then ffmpeg_arch=x86; else ffmpeg_arch=x86_64; fi
debian_source_of libavcodec-dev ffmpeg

# The video decoders of quicktime/codecs/video_formats.cpp, the sound ones of sound_formats.cpp.
decoders=(
  mjpeg mjpegb avrn svq1 svq3 cinepak h261 h263 mpeg4 msmpeg4v3 h264 hevc vp3 vp8 vp9 dirac vc1 cavs
  mpeg1video mpeg2video dvvideo prores dnxhd cfhd hap dxv pixlet utvideo aic
  qtrle rpza smc eightbps msrle sgirle cdtoons flic indeo3 indeo4 indeo5 qdraw
  png gif tiff targa sgi dpx exr jpeg2000
  rawvideo v210 v308 v408 v410 r210 r10k avui avrp y41p yuv4 targa_y216
  pcm_s8 pcm_u8 pcm_s16be pcm_s16le pcm_s24be pcm_s24le pcm_s32be pcm_s32le
  pcm_f32be pcm_f32le pcm_f64be pcm_f64le pcm_mulaw pcm_alaw
  adpcm_ima_qt mace3 mace6 qdm2 qdmc aac mp1 mp2 mp3 alac amrnb amrwb ac3_fixed eac3 flac opus gsm qcelp
  ilbc nellymoser dvaudio dca vorbis speex adpcm_ms adpcm_ima_wav adpcm_yamaha adpcm_swf adpcm_g722
  gsm_ms g723_1
)
encoders=(
  h261 h263 mjpeg svq1 cinepak mpeg4 rawvideo
  pcm_s16be pcm_s16le pcm_mulaw pcm_alaw pcm_u8 pcm_s8 adpcm_ima_qt
)
parsers=(h264 hevc mpeg4video aac mpegaudio)
list() { local IFS=,; echo "$*"; }

configure_args=(
  --prefix="$prefix"
  --target-os=mingw32 --arch="$ffmpeg_arch" --enable-cross-compile
  --cross-prefix="$host-" --cc="$host-gcc-posix"
  --enable-static --disable-shared --disable-programs --disable-doc --disable-debug
  --disable-network --disable-autodetect --enable-zlib --enable-w32threads
  --disable-avdevice --disable-avfilter --disable-avformat --disable-postproc
  --disable-everything
  --enable-decoder="$(list "${decoders[@]}")"
  --enable-encoder="$(list "${encoders[@]}")"
  --enable-parser="$(list "${parsers[@]}")"
)
toolchain=$(dpkg-query -W -f='${Package} ${Version}\n' "gcc-mingw-w64-${arch/_/-}-posix" \
  "mingw-w64-${arch/_/-}-dev" "binutils-mingw-w64-${arch/_/-}" libz-mingw-w64-dev nasm)
stamp=$prefix/qtplugin-ffmpeg.stamp
stamp_text="version=$source_version
configuration-sha256=$(printf '%s\n' "${configure_args[@]}" "$toolchain" | sha256sum | cut -d' ' -f1)"
licences=$prefix/share/licenses/ffmpeg

cache_is_current FFmpeg "$prefix" "$stamp" "$stamp_text" "$licences/CONFIGURATION" && exit 0
start_work_dir

src=$("$here/fetch-debian-source.sh" "$source_package" "$source_version" "$work/source")
mkdir "$work/build"
cd "$work/build"

echo "Configuring FFmpeg $source_version for $host"
SECONDS=0
"$src/configure" "${configure_args[@]}" >"$log" 2>&1 || fail configure
echo "Configured in $SECONDS s"

# configure drops a component silently when a dependency is missing (png
# without zlib, for one): check that every one asked for is really there.
missing=()
check_components() {
  local kind=$1 name
  shift
  for name; do
    grep -qx "#define CONFIG_${name^^}_${kind^^} 1" config_components.h || missing+=("$name $kind")
  done
}
check_components decoder "${decoders[@]}"
check_components encoder "${encoders[@]}"
check_components parser "${parsers[@]}"
# The DLL links FFmpeg statically and ships under the LGPL: no GPL-only or nonfree part may be in.
licence=$(sed -n 's/^#define FFMPEG_LICENSE "\(.*\)"$/\1/p' config.h)
case "$licence" in
  "LGPL version 2.1 or later") ;;
  *) missing+=("the LGPL licence (configure says '$licence')") ;;
esac
for feature in ZLIB W32THREADS; do
  grep -Eqx "#define (CONFIG|HAVE)_$feature 1" config.h || missing+=("$feature")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf '%s: configure did not enable: %s\n' "$0" "${missing[*]}" >&2
  exit 1
fi

echo "Building FFmpeg for $host with $(nproc) jobs"
SECONDS=0
make -j"$(nproc)" >>"$log" 2>&1 || fail make
make install >>"$log" 2>&1 || fail "make install"
# FFmpeg's licence texts and its configuration, for the Windows package.
mkdir -p "$licences"
cp "$src/COPYING.LGPLv2.1" "$src/LICENSE.md" "$licences/"
{
  echo "FFmpeg $source_version, licence: $licence"
  echo "configure $(printf '%q ' "${configure_args[@]}" | sed "s|$prefix|PREFIX|g")"
} >"$licences/CONFIGURATION"
echo "$stamp_text" >"$stamp"
echo "FFmpeg $source_version for $host built in $SECONDS s and installed in $prefix"
