// SPDX-License-Identifier: LGPL-2.1-or-later
#include "writer/output_formats.h"

#include "quicktime/core/four_char_code.h"

namespace {

struct FormatRow {
  int32_t codecId;
  OSType code;
};

constexpr FormatRow kVideoFormats[] = {
    {4, fourcc("h261")},    // H.261
    {5, fourcc("h263")},    // H.263
    {12, fourcc("mjpa")},   // Motion JPEG format A
    {13, fourcc("mjpb")},   // Motion JPEG format B
    {14, fourcc("jpeg")},   // Photo JPEG
    {17, fourcc("raw ")},   // uncompressed RGB
    {26, fourcc("SVQ1")},   // Sorenson Video
    {27, fourcc("SVQ3")},   // Sorenson Video 3
    {54, fourcc("cvid")},   // Cinepak
    {1001, fourcc("mp4v")}, // MPEG-4 video
};

constexpr FormatRow kAudioFormats[] = {
    {32, fourcc("MAC3")},   // MACE 3:1
    {33, fourcc("MAC6")},   // MACE 6:1
    {75, fourcc("sowt")},   // 16-bit little-endian PCM
    {76, fourcc("twos")},   // big-endian signed PCM
    {81, fourcc("ulaw")},   // mu-law
    {82, fourcc("alaw")},   // A-law
    {1000, fourcc("QDM2")}, // QDesign Music 2
};

template <size_t N>
OSType lookUp(const FormatRow (&table)[N], int32_t codecId) {
  for (const FormatRow& row : table)
    if (row.codecId == codecId) return row.code;
  return 0;
}

}  // namespace

OSType videoTableCode(int32_t codecId) { return lookUp(kVideoFormats, codecId); }

OSType audioTableCode(int32_t codecId) { return lookUp(kAudioFormats, codecId); }

OSType videoOutputFormat(int32_t codecId) {
  const OSType code = videoTableCode(codecId);
  return code != 0 ? code : fourcc("y420");
}

OSType audioOutputFormat(int32_t codecId) {
  // Tested before the lookup, because -1 has no row and would otherwise end up as 'QDM2'.
  if (codecId == -1) return fourcc("NONE");
  const OSType code = audioTableCode(codecId);
  return code != 0 ? code : fourcc("QDM2");
}

uint32_t checkOutputFormats(int32_t audioCodecId, int32_t videoCodecId) {
  if (audioCodecId == -1) return videoTableCode(videoCodecId);
  if (videoCodecId == -1) return audioTableCode(audioCodecId);
  // Two known codes cannot cancel out: each starts with an ASCII letter, and those share bit 0x40.
  // For 'MAC3' and 'jpeg' the first bytes give 0x4D & 0x6A = 0x48.
  return audioTableCode(audioCodecId) & videoTableCode(videoCodecId);
}
