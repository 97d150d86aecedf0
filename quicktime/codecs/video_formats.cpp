// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/video_formats.h"

#include <algorithm>
#include <iterator>

#include "quicktime/core/four_char_code.h"

namespace qt::codecs {

namespace {

// Maps the four-character format code of a video sample description to the FFmpeg codec id that
// decodes it. The work is one constant table of code and id pairs, searched by a single function,
// with one code settled before the search because its meaning depends on more than the code
// itself. No state is kept between calls, so the same arguments give the same answer in any order
// of calls. The answer only names a codec: whether the FFmpeg libraries in use have a decoder for
// it is not looked at here. A new format normally needs just one more row.
struct VideoFormat {
  // The search key, compared as a whole number, so case and trailing spaces count. That is why
  // 'SVQ1' and 'svq1', or 'h261' and 'H261', have a row each, and why three-letter codes such as
  // 'png ' and 'dvc ' are written with their space. A spelling without its own row is simply
  // unknown: nothing folds case or trims. Each code should stand in one row only, because the
  // search stops at the first match and a later row with the same code would never be reached.
  FourCharCode format;
  // Many codes may share one id, so the table can't be read backwards to get a format from a
  // codec; where variants differ, the decoder has to learn it from the format code or the sample
  // data. The ids also need not agree with the encoder table: 'mjpb' is AV_CODEC_ID_MJPEGB here,
  // but AV_CODEC_ID_MJPEG there, since the encoder first makes an ordinary JPEG picture and then
  // repacks it. Don't derive one table from the other.
  AVCodecID codec;
};

// The formats QuickTime movies carry, as FFmpeg's QuickTime reader names them.
constexpr VideoFormat kVideoFormats[] = {
    // Uncompressed: the raw decoder reads the pixel layout from the format and depth.
    {fourcc("raw "), AV_CODEC_ID_RAWVIDEO}, {fourcc("2vuy"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("yuv2"), AV_CODEC_ID_RAWVIDEO}, {fourcc("yuvs"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("L555"), AV_CODEC_ID_RAWVIDEO}, {fourcc("L565"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("B565"), AV_CODEC_ID_RAWVIDEO}, {fourcc("24BG"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("BGRA"), AV_CODEC_ID_RAWVIDEO}, {fourcc("RGBA"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("ABGR"), AV_CODEC_ID_RAWVIDEO}, {fourcc("b16g"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("b48r"), AV_CODEC_ID_RAWVIDEO}, {fourcc("b64a"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("v210"), AV_CODEC_ID_V210},     {fourcc("v308"), AV_CODEC_ID_V308},
    {fourcc("v408"), AV_CODEC_ID_V408},     {fourcc("v410"), AV_CODEC_ID_V410},
    {fourcc("r210"), AV_CODEC_ID_R210},     {fourcc("R10k"), AV_CODEC_ID_R10K},
    {fourcc("AVUI"), AV_CODEC_ID_AVUI},
    {fourcc("bxbg"), AV_CODEC_ID_RAWVIDEO}, {fourcc("bxrg"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("bxyv"), AV_CODEC_ID_RAWVIDEO}, {fourcc("NO16"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("DVOO"), AV_CODEC_ID_RAWVIDEO}, {fourcc("R420"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("R411"), AV_CODEC_ID_RAWVIDEO}, {fourcc("WRAW"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("AV1x"), AV_CODEC_ID_RAWVIDEO}, {fourcc("AVup"), AV_CODEC_ID_RAWVIDEO},
    {fourcc("R10g"), AV_CODEC_ID_R10K},     {fourcc("SUDS"), AV_CODEC_ID_AVRP},
    {fourcc("bxy2"), AV_CODEC_ID_V210},     {fourcc("Y41P"), AV_CODEC_ID_Y41P},
    {fourcc("yuv4"), AV_CODEC_ID_YUV4},     {fourcc("Y216"), AV_CODEC_ID_TARGA_Y216},
    // Motion JPEG and stills.
    {fourcc("jpeg"), AV_CODEC_ID_MJPEG},    {fourcc("mjpa"), AV_CODEC_ID_MJPEG},
    {fourcc("AVDJ"), AV_CODEC_ID_MJPEG},    {fourcc("dmb1"), AV_CODEC_ID_MJPEG},
    {fourcc("AVRn"), AV_CODEC_ID_AVRN},     {fourcc("mjpb"), AV_CODEC_ID_MJPEGB},
    {fourcc("png "), AV_CODEC_ID_PNG},      {fourcc("MNG "), AV_CODEC_ID_PNG},
    {fourcc("gif "), AV_CODEC_ID_GIF},      {fourcc("tiff"), AV_CODEC_ID_TIFF},
    {fourcc("tga "), AV_CODEC_ID_TARGA},    {fourcc("qdrw"), AV_CODEC_ID_QDRAW},
    {fourcc("mjp2"), AV_CODEC_ID_JPEG2000}, {fourcc("sgi "), AV_CODEC_ID_SGI},
    {fourcc("dpx "), AV_CODEC_ID_DPX},      {fourcc("exr "), AV_CODEC_ID_EXR},
    // Classic QuickTime compressors.
    {fourcc("rle "), AV_CODEC_ID_QTRLE},    {fourcc("rpza"), AV_CODEC_ID_RPZA},
    {fourcc("smc "), AV_CODEC_ID_SMC},      {fourcc("8BPS"), AV_CODEC_ID_8BPS},
    {fourcc("cvid"), AV_CODEC_ID_CINEPAK},  {fourcc("SVQ1"), AV_CODEC_ID_SVQ1},
    {fourcc("svq1"), AV_CODEC_ID_SVQ1},     {fourcc("svqi"), AV_CODEC_ID_SVQ1},
    {fourcc("SVQ3"), AV_CODEC_ID_SVQ3},     {fourcc("VP31"), AV_CODEC_ID_VP3},
    {fourcc("IV32"), AV_CODEC_ID_INDEO3},   {fourcc("IV41"), AV_CODEC_ID_INDEO4},
    {fourcc("IV50"), AV_CODEC_ID_INDEO5},   {fourcc("icod"), AV_CODEC_ID_AIC},
    {fourcc("rle1"), AV_CODEC_ID_SGIRLE},   {fourcc("WRLE"), AV_CODEC_ID_MSRLE},
    {fourcc("QkBk"), AV_CODEC_ID_CDTOONS},  {fourcc("flic"), AV_CODEC_ID_FLIC},
    // MPEG family and DV.
    // FFmpeg's writer tags H.261 and some H.263 in capitals.
    {fourcc("h261"), AV_CODEC_ID_H261},     {fourcc("H261"), AV_CODEC_ID_H261},
    {fourcc("h263"), AV_CODEC_ID_H263},     {fourcc("H263"), AV_CODEC_ID_H263},
    {fourcc("s263"), AV_CODEC_ID_H263},     {fourcc("U263"), AV_CODEC_ID_H263},
    {fourcc("mp4v"), AV_CODEC_ID_MPEG4},    {fourcc("DIVX"), AV_CODEC_ID_MPEG4},
    {fourcc("XVID"), AV_CODEC_ID_MPEG4},    {fourcc("3IV2"), AV_CODEC_ID_MPEG4},
    {fourcc("mp1v"), AV_CODEC_ID_MPEG1VIDEO}, {fourcc("m1v "), AV_CODEC_ID_MPEG1VIDEO},
    {fourcc("mp2v"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("m2v1"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("hdv1"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("hdv2"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("hdv3"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("hdv5"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("hdv6"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdv1"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdv2"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdv3"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdv4"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdv5"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdv6"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdv7"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdv8"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdv9"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdva"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdvb"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdvc"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdvd"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdve"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdvf"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("mx3n"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("mx3p"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("mx4n"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("mx4p"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("mx5n"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("mx5p"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("AVmp"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("m1v1"), AV_CODEC_ID_MPEG1VIDEO}, {fourcc("mpeg"), AV_CODEC_ID_MPEG1VIDEO},
    {fourcc("hdv4"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("hdv7"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("hdv8"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("hdv9"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("hdva"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xd51"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xd54"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xd55"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xd59"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xd5a"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xd5b"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xd5c"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xd5d"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xd5e"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xd5f"), AV_CODEC_ID_MPEG2VIDEO}, {fourcc("xdhd"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("xdh2"), AV_CODEC_ID_MPEG2VIDEO},
    {fourcc("dvc "), AV_CODEC_ID_DVVIDEO},  {fourcc("dvcp"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvpp"), AV_CODEC_ID_DVVIDEO},  {fourcc("dv5n"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dv5p"), AV_CODEC_ID_DVVIDEO},  {fourcc("dvh2"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvh3"), AV_CODEC_ID_DVVIDEO},  {fourcc("dvh5"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvh6"), AV_CODEC_ID_DVVIDEO},  {fourcc("dvhp"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvhq"), AV_CODEC_ID_DVVIDEO},  {fourcc("AVdv"), AV_CODEC_ID_DVVIDEO},
    {fourcc("AVd1"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvlp"), AV_CODEC_ID_DVVIDEO},  {fourcc("dvl "), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvh4"), AV_CODEC_ID_DVVIDEO},
    {fourcc("dvh1"), AV_CODEC_ID_DVVIDEO},
    // H.264, HEVC and later.
    {fourcc("avc1"), AV_CODEC_ID_H264},     {fourcc("avc2"), AV_CODEC_ID_H264},
    {fourcc("avc3"), AV_CODEC_ID_H264},     {fourcc("avc4"), AV_CODEC_ID_H264},
    {fourcc("ai5p"), AV_CODEC_ID_H264},     {fourcc("ai5q"), AV_CODEC_ID_H264},
    {fourcc("ai52"), AV_CODEC_ID_H264},     {fourcc("ai53"), AV_CODEC_ID_H264},
    {fourcc("ai55"), AV_CODEC_ID_H264},     {fourcc("ai56"), AV_CODEC_ID_H264},
    {fourcc("ai1p"), AV_CODEC_ID_H264},     {fourcc("ai1q"), AV_CODEC_ID_H264},
    {fourcc("ai12"), AV_CODEC_ID_H264},     {fourcc("ai13"), AV_CODEC_ID_H264},
    {fourcc("ai15"), AV_CODEC_ID_H264},     {fourcc("ai16"), AV_CODEC_ID_H264},
    {fourcc("AVin"), AV_CODEC_ID_H264},     {fourcc("x264"), AV_CODEC_ID_H264},
    {fourcc("aivx"), AV_CODEC_ID_H264},     {fourcc("rv64"), AV_CODEC_ID_H264},
    {fourcc("xalg"), AV_CODEC_ID_H264},     {fourcc("avlg"), AV_CODEC_ID_H264},
    {fourcc("dva1"), AV_CODEC_ID_H264},     {fourcc("dvav"), AV_CODEC_ID_H264},
    {fourcc("hvc1"), AV_CODEC_ID_HEVC},     {fourcc("hev1"), AV_CODEC_ID_HEVC},
    {fourcc("dvhe"), AV_CODEC_ID_HEVC},
    {fourcc("vp08"), AV_CODEC_ID_VP8},      {fourcc("vp09"), AV_CODEC_ID_VP9},
    {fourcc("av01"), AV_CODEC_ID_AV1},      {fourcc("drac"), AV_CODEC_ID_DIRAC},
    // ProRes and other intermediates.
    {fourcc("apch"), AV_CODEC_ID_PRORES},   {fourcc("apcn"), AV_CODEC_ID_PRORES},
    {fourcc("apcs"), AV_CODEC_ID_PRORES},   {fourcc("apco"), AV_CODEC_ID_PRORES},
    {fourcc("ap4h"), AV_CODEC_ID_PRORES},   {fourcc("ap4x"), AV_CODEC_ID_PRORES},
    {fourcc("Hap1"), AV_CODEC_ID_HAP},      {fourcc("Hap5"), AV_CODEC_ID_HAP},
    {fourcc("HapY"), AV_CODEC_ID_HAP},      {fourcc("CFHD"), AV_CODEC_ID_CFHD},
    {fourcc("AVrp"), AV_CODEC_ID_AVRP},     {fourcc("ulrg"), AV_CODEC_ID_UTVIDEO},
    {fourcc("ulra"), AV_CODEC_ID_UTVIDEO},  {fourcc("uly0"), AV_CODEC_ID_UTVIDEO},
    {fourcc("uly2"), AV_CODEC_ID_UTVIDEO},  {fourcc("ulh0"), AV_CODEC_ID_UTVIDEO},
    {fourcc("ulh2"), AV_CODEC_ID_UTVIDEO},
    {fourcc("AVdn"), AV_CODEC_ID_DNXHD},    {fourcc("AVdh"), AV_CODEC_ID_DNXHD},
    {fourcc("HapA"), AV_CODEC_ID_HAP},      {fourcc("HapM"), AV_CODEC_ID_HAP},
    {fourcc("vc-1"), AV_CODEC_ID_VC1},      {fourcc("avs2"), AV_CODEC_ID_CAVS},
    {fourcc("pxlt"), AV_CODEC_ID_PIXLET},   {fourcc("DXD3"), AV_CODEC_ID_DXV},
    {fourcc("DXDI"), AV_CODEC_ID_DXV},      {fourcc("3IVD"), AV_CODEC_ID_MSMPEG4V3},
};

}  // namespace

// Picks the decoder's codec from the format, with `configured` telling whether the description
// brought a decoder configuration. The flag changes the answer for 'dvh1' alone: with it the
// result is HEVC, without it the search finds the 'dvh1' row and gives DV. The test must stay
// ahead of the search, or that row would win both times. Other codes ignore the flag: 'avc1' is
// H.264 either way, and 'dvhe' is HEVC even without a configuration.
AVCodecID videoCodecFor(FourCharCode format, bool configured) {
  // 'dvh1' named DVCPRO HD before Dolby Vision took it for HEVC, which comes
  // with its configuration; DV has none.
  if (format == fourcc("dvh1") && configured) return AV_CODEC_ID_HEVC;
  // Reached by every format but a configured 'dvh1'. The scan runs from the first row and stops at
  // the first equal code, so the grouping and order of the rows carry no meaning while codes stay
  // unique, and rows can be moved or added in any group. The cost grows with the table, which is
  // small enough for a lookup made per description; a caller that needs the id for each sample
  // would do better to keep it.
  const auto found = std::find_if(std::begin(kVideoFormats), std::end(kVideoFormats),
                                  [format](const VideoFormat& f) { return f.format == format; });
  // The end test has to come before the row is read, since the end iterator points past the last
  // row. For example 'SVQ3' stops at its row and gives AV_CODEC_ID_SVQ3, while 'avc5', which has
  // no row, runs to the end and gives AV_CODEC_ID_NONE. No error code is returned, so NONE is the
  // caller's only sign of an unknown format and must be tested before the id is used to find a
  // decoder. A zero format has no row either and ends the same way.
  return found == std::end(kVideoFormats) ? AV_CODEC_ID_NONE : found->codec;
}

}  // namespace qt::codecs
