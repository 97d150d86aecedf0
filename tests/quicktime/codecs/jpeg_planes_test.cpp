// SPDX-License-Identifier: LGPL-2.1-or-later
// JPEG pictures decoded through libjpeg give the planes that TurboJPEG's
// decoding into planes gives, byte for byte, and are taken exactly when
// TurboJPEG takes them: every sampling it names (also written in its other
// ways), grey, baseline and progressive, at sizes from 1 × 1 and sizes that
// end inside a block or an iMCU row. The pictures are made with libjpeg.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <turbojpeg.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "quicktime/codecs/turbo_jpeg.h"
#include "quicktime/core/four_char_code.h"

namespace {

// Encodes synthetic pictures with chosen sampling factors, decodes each one twice and compares the
// planes row by row. TurboJPEG is the reference: turboJpegPlanes gives the planes and their FFmpeg
// format, or an empty vector for a picture it turns down, and then the decoder under test must
// return no frame. As the reference decides this at run time, both sampling tables go through the
// same helper. The last test keeps one decoder open across damaged, wrongly sized and good
// pictures, so a failure must leave it usable.
struct Sampling {
  const char* name;
  int components;  // 1: grey; 3: Y'CbCr, or RGB with `rgb`
  int h0, v0, h1, v1, h2, v2;
  bool rgb = false;
};

// libjpeg's encoder: a pattern with detail in every plane, so that the IDCT
// rounds; `cut` keeps that share of the bytes.
std::vector<uint8_t> jpegPicture(const Sampling& s, int width, int height, bool progressive, double cut = 1.0) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = s.components;
  info.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.rgb ? JCS_RGB : JCS_YCbCr;
  jpeg_set_defaults(&info);
  // The defaults turn RGB input into a Y'CbCr file. Naming the input's own space again keeps RGB
  // as RGB, and the samples reach the planes without colour conversion.
  jpeg_set_colorspace(&info, info.in_color_space);
  jpeg_set_quality(&info, 85, TRUE);
  // Set after jpeg_set_colorspace, which writes sampling factors of its own and would overwrite
  // these.
  const int factors[3][2] = {{s.h0, s.v0}, {s.h1, s.v1}, {s.h2, s.v2}};
  for (int c = 0; c < s.components; ++c) {
    info.comp_info[c].h_samp_factor = factors[c][0];
    info.comp_info[c].v_samp_factor = factors[c][1];
  }
  // The scan script is built from the component count and colour space, so both must be settled by
  // now.
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * size_t(s.components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < s.components; ++c)
        row[size_t(x * s.components + c)] = uint8_t(x * (3 + c) + y * (5 - c) + ((x * 7 + y * 13) % 11) * 9);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // `bytes` and `size` are valid only once jpeg_finish_compress has flushed the destination. A
  // `cut` of 0.6 drops the last 40% of the file, the EOI marker included.
  std::vector<uint8_t> picture(bytes, bytes + size_t(double(size) * cut));
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated this buffer with malloc, and destroying the compressor does not
  // release it.
  free(bytes);
  return picture;
}

struct Plane {
  int width = 0, height = 0;
  std::vector<uint8_t> samples;  // rows `width` apart
};

// FFmpeg's name for the planes of TurboJPEG's sampling.
AVPixelFormat formatOf(int subsampling) {
  switch (subsampling) {
    case TJSAMP_444: return AV_PIX_FMT_YUVJ444P;
    case TJSAMP_422: return AV_PIX_FMT_YUVJ422P;
    case TJSAMP_420: return AV_PIX_FMT_YUVJ420P;
    case TJSAMP_GRAY: return AV_PIX_FMT_GRAY8;
    case TJSAMP_440: return AV_PIX_FMT_YUVJ440P;
    case TJSAMP_411: return AV_PIX_FMT_YUVJ411P;
    default: return AV_PIX_FMT_NONE;
  }
}

// TurboJPEG's planes of the picture, of its plane sizes, and their format;
// none when it does not decode it whole.
std::vector<Plane> turboJpegPlanes(const std::vector<uint8_t>& picture, int width, int height,
                                   AVPixelFormat& format) {
  tjhandle handle = tjInitDecompress();
  std::vector<Plane> planes;
  int w = 0, h = 0, subsampling = 0, colourSpace = 0;
  format = AV_PIX_FMT_NONE;
  // The header is read first because the plane sizes depend on its subsampling. The colour space
  // test turns away RGB files, which would otherwise count as 4:4:4.
  if (tjDecompressHeader3(handle, picture.data(), picture.size(), &w, &h, &subsampling, &colourSpace) == 0 &&
      (colourSpace == TJCS_YCbCr || colourSpace == TJCS_GRAY)) {
    const int count = subsampling == TJSAMP_GRAY ? 1 : 3;
    unsigned char* pointers[3] = {};
    int strides[3] = {};
    planes.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      Plane& plane = planes[size_t(i)];
      // Plane sizes are rounded up to whole chroma samples: a 3x5 picture in 4:2:0 has a 4x6 luma
      // plane and 2x3 chroma planes. The stride equals the width, so rows lie without padding.
      plane.width = strides[i] = tjPlaneWidth(i, width, subsampling);
      plane.height = tjPlaneHeight(i, height, subsampling);
      plane.samples.resize(size_t(plane.width) * size_t(plane.height));
      pointers[i] = plane.samples.data();
    }
    // libjpeg only warns about truncated data and fills in the rest; stopping on warnings makes
    // that a failure, so a partly decoded picture yields no planes.
    if (tjDecompressToYUVPlanes(handle, picture.data(), picture.size(), pointers, width, strides, height,
                                TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
      planes.clear();
    else
      format = formatOf(subsampling);
  }
  tjDestroy(handle);
  return planes;
}

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The damaged-picture test takes 4:2:0 from here by index 2, so keep that row in place. What names
// a sampling is the ratio of luma to chroma factors: 2x2 with 1x2 halves the width only, hence
// 4:2:2.
const Sampling kTaken[] = {
    {"4:4:4", 3, 1, 1, 1, 1, 1, 1},
    {"4:2:2", 3, 2, 1, 1, 1, 1, 1},
    {"4:2:0", 3, 2, 2, 1, 1, 1, 1},
    {"4:4:0", 3, 1, 2, 1, 1, 1, 1},
    {"4:1:1", 3, 4, 1, 1, 1, 1, 1},
    {"4:2:2 as 2x2 1x2", 3, 2, 2, 1, 2, 1, 2},
    {"4:4:0 as 2x2 2x1", 3, 2, 2, 2, 1, 2, 1},
    {"4:4:4 as 2x1", 3, 2, 1, 2, 1, 2, 1},
    {"4:4:4 as 1x3", 3, 1, 3, 1, 3, 1, 3},
    {"grey", 1, 1, 1, 0, 0, 0, 0},
    {"grey with factors 2x2", 1, 2, 2, 0, 0, 0, 0},
};

const Sampling kRefused[] = {
    {"RGB", 3, 1, 1, 1, 1, 1, 1, true},
    {"chroma of two samplings", 3, 2, 2, 1, 1, 2, 1},
    {"luma at 4x2", 3, 4, 2, 1, 1, 1, 1},
    {"luma at 3x1", 3, 3, 1, 1, 1, 1, 1},
    {"chroma finer than luma", 3, 1, 1, 2, 2, 2, 2},
};

#ifdef QTPLUGIN_UNDER_VALGRIND
const int kSizes[][2] = {{1, 1}, {3, 5}, {17, 9}, {33, 18}};
#else
// In 4:2:0 an iMCU is 16x16: 17x9 runs one column into a second one, 64x48 fills whole ones, and
// 130x66 ends two samples past a boundary both ways.
const int kSizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {17, 9}, {33, 18}, {48, 36}, {64, 48}, {130, 66}};
#endif

// Our planes against TurboJPEG's, over TurboJPEG's plane sizes.
void expectTurboJpegPlanes(const Sampling& s, int width, int height, bool progressive) {
  SCOPED_TRACE(std::string(s.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
               (progressive ? " progressive" : " baseline"));
  const std::vector<uint8_t> picture = jpegPicture(s, width, height, progressive);
  AVPixelFormat format = AV_PIX_FMT_NONE;
  const std::vector<Plane> expected = turboJpegPlanes(picture, width, height, format);
  std::unique_ptr<qt::codecs::TurboJpeg> decoder = qt::codecs::TurboJpeg::open(fourcc("jpeg"), width, height);
  ASSERT_TRUE(decoder);
  std::unique_ptr<AVFrame, FrameFree> frame(decoder->decode(picture.data(), picture.size()));
  // Both decoders must agree on taking or refusing the picture. A failed ASSERT leaves this helper
  // only, so the callers' loops go on to the next case.
  ASSERT_EQ(bool(frame), !expected.empty());
  if (!frame) return;
  EXPECT_EQ(frame->width, width);
  EXPECT_EQ(frame->height, height);
  EXPECT_EQ(frame->format, format);
  for (size_t i = 0; i < expected.size(); ++i) {
    const Plane& plane = expected[i];
    // The comparison covers TurboJPEG's rounded-up width, which can exceed the frame's own, so
    // each row must have room for it.
    ASSERT_GE(frame->linesize[i], plane.width);
    for (int y = 0; y < plane.height; ++y) {
      // FFmpeg rows may be padded, so ours advance by linesize and theirs by the plane's width.
      const uint8_t* ours = frame->data[i] + y * frame->linesize[i];
      const auto theirs = plane.samples.begin() + y * plane.width;
      ASSERT_EQ(std::vector<uint8_t>(ours, ours + plane.width), std::vector<uint8_t>(theirs, theirs + plane.width))
          << "plane " << i << " row " << y;
    }
  }
}

TEST(JpegPlanesTest, TheSamplingsTurboJpegTakesGiveItsPlanes) {
  for (const Sampling& s : kTaken)
    for (const auto& size : kSizes)
      for (bool progressive : {false, true}) expectTurboJpegPlanes(s, size[0], size[1], progressive);
}

TEST(JpegPlanesTest, TheOthersAreLeftToFfmpeg) {
  for (const Sampling& s : kRefused)
    for (bool progressive : {false, true}) expectTurboJpegPlanes(s, 33, 18, progressive);
}

TEST(JpegPlanesTest, DamagedOrForeignPicturesAreLeftToFfmpeg) {
  const Sampling& s = kTaken[2];
  std::unique_ptr<qt::codecs::TurboJpeg> decoder = qt::codecs::TurboJpeg::open(fourcc("jpeg"), 64, 48);
  ASSERT_TRUE(decoder);
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> cut = jpegPicture(s, 64, 48, progressive, 0.6);
    EXPECT_EQ(decoder->decode(cut.data(), cut.size()), nullptr);
    // A sound picture, but 32 wide where the decoder was opened for 64.
    const std::vector<uint8_t> smaller = jpegPicture(s, 32, 48, progressive);
    EXPECT_EQ(decoder->decode(smaller.data(), smaller.size()), nullptr);
    // No SOI marker at the start, so this is not a JPEG at all.
    const std::vector<uint8_t> noise(500, 0x5A);
    EXPECT_EQ(decoder->decode(noise.data(), noise.size()), nullptr);
    // The decoder goes on with the next picture after each.
    const std::vector<uint8_t> whole = jpegPicture(s, 64, 48, progressive);
    std::unique_ptr<AVFrame, FrameFree> frame(decoder->decode(whole.data(), whole.size()));
    EXPECT_TRUE(frame);
  }
}

}  // namespace
