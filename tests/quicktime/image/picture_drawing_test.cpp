// SPDX-License-Identifier: LGPL-2.1-or-later
// What a decompressor takes from an image description, and how a decoded
// picture reaches a '2vuy' world: cropped, turned and scaled.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/decompression_setup.h"
#include "quicktime/image/image_description.h"
#include "quicktime/image/picture_drawing.h"
#include "tests/support/atom_bytes.h"

namespace {

using qt::codecs::PictureTarget;
using qt::codecs::PictureView;
using qt::codecs::PixelLayout;

// An image description record: the fixed fields, then `rest` as stored.
std::vector<uint8_t> record(FourCharCode format, int16_t depth, int16_t clutId, const std::vector<uint8_t>& rest) {
  // Value-initialised, so the fields not set below are zero in the record.
  ImageDescription d{};
  d.cType = format;
  d.width = 64;
  d.height = 48;
  d.depth = depth;
  d.clutID = clutId;
  // The size counts the fixed fields and what follows them, so a reader can tell where the
  // extensions end.
  d.idSize = int32_t(sizeof d + rest.size());
  std::vector<uint8_t> bytes(sizeof d + rest.size());
  std::memcpy(bytes.data(), &d, sizeof d);
  if (!rest.empty()) std::memcpy(bytes.data() + sizeof d, rest.data(), rest.size());
  return bytes;
}

// Shifts give big-endian bytes whatever the byte order of the host.
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

std::vector<uint8_t> atom(const char (&type)[5], const std::vector<uint8_t>& payload) {
  // The size counts its own four bytes and the four of the type: a payload of 3 bytes gives 11.
  std::vector<uint8_t> out = be32(uint32_t(8 + payload.size()));
  // The array has a fifth element, the terminator, which must not be stored.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(type[i]));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

qt::DecompressionSetup setupOf(const std::vector<uint8_t>& bytes) {
  qt::DecompressionSetup setup;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // after a failure the caller goes on with whatever setup holds.
  EXPECT_TRUE(qt::readDecompressionSetup(bytes.data(), bytes.size(), setup));
  return setup;
}

TEST(DecompressionSetupTest, PalettesFromTheDescription) {
  // An inline table of two entries (index, then 16-bit red, green, blue), then an atom.
  const std::vector<uint8_t> table = {0, 0, 0, 0, 0x80, 0, 0, 1,            // seed, flags, last index 1
                                      0, 0, 0xFF, 0xFF, 0, 0, 0, 0,         // 0: red
                                      0, 1, 0, 0, 0x12, 0x34, 0xAB, 0xCD};  // 1
  std::vector<uint8_t> rest = table;
  const std::vector<uint8_t> glbl = atom("glbl", {1, 2, 3});
  rest.insert(rest.end(), glbl.begin(), glbl.end());
  qt::DecompressionSetup inline8 = setupOf(record(fourcc("raw "), 8, 0, rest));
  // The table has two entries, but the palette is filled up to the 256 that 8 bits can index, the
  // rest being opaque black.
  ASSERT_EQ(inline8.decoder.palette.size(), 256u);
  EXPECT_EQ(inline8.decoder.palette[0], 0xFFFF0000u);
  // Palette entries are alpha, red, green, blue from the top byte, and only the high byte of each
  // 16-bit component is kept: 0x1234 becomes 0x12 and 0xABCD becomes 0xAB.
  EXPECT_EQ(inline8.decoder.palette[1], 0xFF0012ABu);
  EXPECT_EQ(inline8.decoder.palette[2], 0xFF000000u);
  EXPECT_EQ(inline8.decoder.extradata, (std::vector<uint8_t>{1, 2, 3}));  // found after the table
  EXPECT_EQ(inline8.decoder.depth, 8);

  // With colour table ID -1 and no inline table the standard 8-bit palette is used. Its colour
  // cube without black takes 6 × 6 × 6 - 1 = 215 entries, 0 to 214. Ramps of ten follow: red from
  // 215, then green and blue, and grey from 215 + 30 = 245. Black is last.
  const qt::DecompressionSetup system = setupOf(record(fourcc("smc "), 8, -1, {}));
  ASSERT_EQ(system.decoder.palette.size(), 256u);
  EXPECT_EQ(system.decoder.palette[0], 0xFFFFFFFFu);
  EXPECT_EQ(system.decoder.palette[1], 0xFFFFFFCCu);
  EXPECT_EQ(system.decoder.palette[214], 0xFF000033u);
  EXPECT_EQ(system.decoder.palette[215], 0xFFEE0000u);
  EXPECT_EQ(system.decoder.palette[245], 0xFFEEEEEEu);
  EXPECT_EQ(system.decoder.palette[255], 0xFF000000u);

  // Depths above 32 mean grey: 36 - 32 = 4 bits, so the decoder is told depth 4 and gets 16
  // entries running from white to black.
  const qt::DecompressionSetup grey = setupOf(record(fourcc("rle "), 36, -1, {}));  // 16 greys
  ASSERT_EQ(grey.decoder.palette.size(), 16u);
  EXPECT_EQ(grey.decoder.palette[0], 0xFFFFFFFFu);
  EXPECT_EQ(grey.decoder.palette[15], 0xFF000000u);
  EXPECT_EQ(grey.decoder.depth, 4);

  // 40 is 32 + 8, which would otherwise call for 256 greys; a 24-bit picture has no palette
  // either.
  EXPECT_TRUE(setupOf(record(fourcc("cvid"), 40, -1, {})).decoder.palette.empty());  // Cinepak's grey
  EXPECT_TRUE(setupOf(record(fourcc("jpeg"), 24, 0, {})).decoder.palette.empty());
}

TEST(DecompressionSetupTest, ConfigurationAndCleanAperture) {
  // 'esds': ES descriptor (3) > decoder config (4) > decoder-specific info (5).
  const std::vector<uint8_t> esds = {0, 0, 0, 0,  3, 22, 0, 1, 0,  4, 17, 0x20, 0x11, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0,  5, 3, 0xB0, 0xB1, 0xB2};
  // Only the innermost descriptor's three bytes reach the decoder, without the wrapping
  // descriptors.
  EXPECT_EQ(setupOf(record(fourcc("mp4v"), 24, -1, atom("esds", esds))).decoder.extradata,
            (std::vector<uint8_t>{0xB0, 0xB1, 0xB2}));
  // Unlike 'esds', the payload of 'avcC' is passed on whole.
  EXPECT_EQ(setupOf(record(fourcc("avc1"), 24, -1, atom("avcC", {9, 8}))).decoder.extradata,
            (std::vector<uint8_t>{9, 8}));

  // 48 × 40 of the 64 × 48 picture, its centre 2 right and 1 down of the picture's.
  std::vector<uint8_t> clap;
  // Four fractions, each numerator then denominator: width 48/1, height 40/1, horizontal offset
  // 4/2 = 2, vertical offset 1/1.
  for (uint32_t v : {48u, 1u, 40u, 1u, 4u, 2u, 1u, 1u}) {
    const std::vector<uint8_t> b = be32(v);
    clap.insert(clap.end(), b.begin(), b.end());
  }
  const qt::DecompressionSetup cropped = setupOf(record(fourcc("jpeg"), 24, -1, atom("clap", clap)));
  ASSERT_TRUE(cropped.cleanAperture);
  // The offsets are between centres, so left is (64 - 48) / 2 + 2 = 10 and top is (48 - 40) / 2 +
  // 1 = 5.
  EXPECT_EQ(cropped.cleanAperture->left, 10);
  EXPECT_EQ(cropped.cleanAperture->top, 5);
  EXPECT_EQ(cropped.cleanAperture->width, 48);
  EXPECT_EQ(cropped.cleanAperture->height, 40);

  // An aperture that reaches outside the picture, or has a zero denominator, is not used.
  clap[19] = 40;  // horizontal offset 40 / 2
  // Left would be 8 + 20 = 28, and 28 + 48 = 76 runs past the width of 64. The description is
  // still accepted; only the aperture is dropped.
  EXPECT_FALSE(setupOf(record(fourcc("jpeg"), 24, -1, atom("clap", clap))).cleanAperture);
  // Put back, so that the zero denominator is the only thing wrong in the next check.
  clap[19] = 4;
  clap[7] = 0;  // width 48 / 0
  EXPECT_FALSE(setupOf(record(fourcc("jpeg"), 24, -1, atom("clap", clap))).cleanAperture);

  qt::DecompressionSetup none;
  // 85 is one byte less than the 86 fixed bytes, so the record is refused. The temporary vector
  // lives until the call has returned.
  EXPECT_FALSE(qt::readDecompressionSetup(record(fourcc("jpeg"), 24, -1, {}).data(), 85, none));
}

// A 4:4:4 picture whose luma at (x, y) is 10·y + x, and a '2vuy' target with guard bytes after it.
struct Picture {
  int width, height;
  std::vector<uint8_t> luma, chroma;
  // The view borrows the vectors' memory, so it holds only while this Picture lives and its
  // vectors are not resized.
  PictureView view() const {
    PictureView v;
    v.layout = PixelLayout::yuv444p;
    v.pixelFormat = qt::codecs::pixelFormatOf(PixelLayout::yuv444p);
    v.width = width;
    v.height = height;
    v.planes[0] = luma.data();
    // Both chroma planes can share one buffer because every sample in it is the same.
    v.planes[1] = v.planes[2] = chroma.data();
    v.strides[0] = v.strides[1] = v.strides[2] = width;
    return v;
  }
};

Picture numbered(int width, int height) {
  const size_t size = size_t(width) * height;
  // Chroma 128 is neutral, which makes the picture grey and leaves luma as the only thing to
  // check.
  Picture p{width, height, std::vector<uint8_t>(size), std::vector<uint8_t>(size, 128)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.luma[size_t(y) * width + x] = uint8_t(10 * y + x);
  return p;
}

// 165 lies above the highest luma used here, 35 in the 6 × 4 picture, and differs from the neutral
// chroma.
constexpr uint8_t kGuard = 0xA5;

struct World {
  int width, height;
  std::vector<uint8_t> pixels;
  // Pixels start as guard values too, so one the drawer skips fails the luma comparison. The 16
  // extra bytes follow the last row.
  World(int w, int h) : width(w), height(h), pixels(size_t(w) * 2 * h + 16, kGuard) {}
  PictureTarget target() { return qt::worldTarget(pixels.data(), long(width) * 2, 0, 0, width, height); }
  // '2vuy' stores chroma before luma in each 2-byte pixel, hence the + 1.
  int luma(int x, int y) const { return pixels[size_t(y) * width * 2 + size_t(x) * 2 + 1]; }
  bool guardsIntact() const {
    // Starts just past the last row, as the bytes before it are meant to be overwritten.
    for (size_t i = size_t(width) * 2 * height; i < pixels.size(); ++i)
      if (pixels[i] != kGuard) return false;
    return true;
  }
};

TEST(PictureDrawingTest, QuarterTurnsAndMirrors) {
  const Picture picture = numbered(4, 2);
  struct Case {
    const char* name;
    qt::PictureOrientation orientation;
    // The size of the target; quarter turns swap the source's 4 × 2 to 2 × 4.
    int width, height;
    // The source pixel (x, y) that target pixel (X, Y) shows.
    int (*sourceX)(int X, int Y, int w, int h);
    int (*sourceY)(int X, int Y, int w, int h);
  };
  // For 90° clockwise, target (0, 0) shows source (0, 2 - 1 - 0) = (0, 1), luma 10: the bottom
  // left corner comes to the top left.
  const Case cases[] = {
      {"90° clockwise", {0, 1, -1, 0}, 2, 4, [](int, int Y, int, int) { return Y; },
       [](int X, int, int, int h) { return h - 1 - X; }},
      {"90° anticlockwise", {0, -1, 1, 0}, 2, 4, [](int, int Y, int w, int) { return w - 1 - Y; },
       [](int X, int, int, int) { return X; }},
      {"180°", {-1, 0, 0, -1}, 4, 2, [](int X, int, int w, int) { return w - 1 - X; },
       [](int, int Y, int, int h) { return h - 1 - Y; }},
      {"mirrored", {-1, 0, 0, 1}, 4, 2, [](int X, int, int w, int) { return w - 1 - X; },
       [](int, int Y, int, int) { return Y; }},
  };
  for (const Case& c : cases) {
    World world(c.width, c.height);
    qt::PictureDrawer drawer;
    ASSERT_EQ(drawer.draw(picture.view(), std::nullopt, c.orientation, world.target()), noErr) << c.name;
    // Target and turned source have the same size, so nothing is interpolated and luma must match
    // exactly.
    for (int Y = 0; Y < c.height; ++Y)
      for (int X = 0; X < c.width; ++X)
        EXPECT_EQ(world.luma(X, Y), 10 * c.sourceY(X, Y, 4, 2) + c.sourceX(X, Y, 4, 2))
            << c.name << " " << X << "," << Y;
    EXPECT_TRUE(world.guardsIntact()) << c.name;
  }
}

TEST(PictureDrawingTest, CleanApertureIsCroppedAndOtherSizesScaled) {
  const Picture picture = numbered(6, 4);
  World cropped(2, 2);
  qt::PictureDrawer drawer;
  ASSERT_EQ(drawer.draw(picture.view(), qt::CleanAperture{2, 1, 2, 2}, {}, cropped.target()), noErr);
  // The aperture starts at column 2, row 1, so its first pixel is 10 × 1 + 2 = 12 and the one
  // diagonally below is 10 × 2 + 3 = 23.
  EXPECT_EQ(cropped.luma(0, 0), 12);
  EXPECT_EQ(cropped.luma(1, 1), 23);
  EXPECT_TRUE(cropped.guardsIntact());

  // A picture larger than its place (as IMX's 512 rows in a 486-row description) fills it, no more.
  for (const auto& size : {std::pair<int, int>{3, 3}, {5, 7}, {12, 8}}) {
    World scaled(size.first, size.second);
    // The drawer is the one used for the crop and is kept from size to size, so nothing from an
    // earlier drawing may carry over into writes past the new target. Widths 3 and 5 end halfway
    // through a '2vuy' pixel pair.
    ASSERT_EQ(drawer.draw(picture.view(), std::nullopt, {}, scaled.target()), noErr);
    EXPECT_TRUE(scaled.guardsIntact()) << size.first << "x" << size.second;
  }
}

}  // namespace
