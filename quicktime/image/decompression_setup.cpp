// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/decompression_setup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "quicktime/core/four_char_code.h"
#include "quicktime/file/sample_description.h"
#include "quicktime/image/colour_tables.h"
#include "quicktime/image/image_description.h"

namespace qt {

namespace {

// Turns an image description record into a decoder's setup and picks the part of a picture to
// show. readDecompressionSetup copies the fixed fields, learns from the palette step how many
// bytes an inline colour table takes, and searches the atoms behind it for the decoder's
// configuration and the clean aperture. An absent atom does not make the read fail; a null or
// short record does. shownAperture is a separate step, which weighs the aperture found here
// against the box to be drawn.
std::vector<uint8_t> payloadOf(const AtomReader& atom) { return {atom.current(), atom.current() + atom.size()}; }

// An MPEG-4 descriptor's header: its tag and the 7-bit groups of its length.
bool descriptor(AtomReader& reader, uint8_t& tag, uint32_t& length) {
  RCHECK(reader.u8(tag));
  length = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t byte = 0;
    RCHECK(reader.u8(byte));
    // Seven bits a byte, the highest group first: 0x81 0x05 gives (1 << 7) | 5 = 133. A clear top
    // bit ends the length.
    length = (length << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return length <= reader.bytesLeft();
  }
  // The length has four bytes at most, so the fourth ends it even with its top bit set.
  return length <= reader.bytesLeft();
}

// The decoder-specific information inside an 'esds': ES_Descriptor (3) >
// DecoderConfigDescriptor (4) > DecoderSpecificInfo (5).
bool esdsConfiguration(AtomReader esds, std::vector<uint8_t>& out) {
  RCHECK(esds.skip(4));  // version and flags
  uint8_t tag = 0;
  uint32_t length = 0;
  RCHECK(descriptor(esds, tag, length) && tag == 3);
  uint8_t flags = 0;
  RCHECK(esds.skip(2) && esds.u8(flags));
  // The flags announce optional fields, stored in this order. Each has to be skipped, or the next
  // descriptor's tag would be read from the wrong byte.
  if (flags & 0x80) RCHECK(esds.skip(2));
  if (flags & 0x40) {
    uint8_t urlLength = 0;
    RCHECK(esds.u8(urlLength) && esds.skip(urlLength));
  }
  if (flags & 0x20) RCHECK(esds.skip(2));
  RCHECK(descriptor(esds, tag, length) && tag == 4);
  // The fixed fields of the DecoderConfigDescriptor, which stand before the descriptor nested in
  // it.
  RCHECK(esds.skip(13));
  RCHECK(descriptor(esds, tag, length) && tag == 5);
  // descriptor() has checked that `length` bytes are left, so the copy stays inside the atom.
  out.assign(esds.current(), esds.current() + length);
  return true;
}

std::vector<uint8_t> decoderConfiguration(const AtomReader& atoms) {
  struct Configuration {
    FourCharCode atom;
    bool esds;
  };
  // Formats name their configuration atom; any other may carry a 'glbl'.
  static constexpr Configuration kConfigurations[] = {
      {fourcc("avcC"), false}, {fourcc("hvcC"), false}, {fourcc("av1C"), false},
      {fourcc("SMI "), false}, {fourcc("esds"), true},  {fourcc("glbl"), false},
  };
  // The order of the table decides, not that of the atoms in the record. An 'esds' that cannot be
  // parsed does not end the search: 'glbl' is still tried.
  for (const Configuration& c : kConfigurations) {
    const std::optional<AtomReader> atom = findExtensionAtom(atoms, c.atom);
    if (!atom) continue;
    std::vector<uint8_t> out;
    if (!c.esds) return payloadOf(*atom);
    if (esdsConfiguration(*atom, out)) return out;
  }
  return {};
}

// 'clap': width, height, horizontal and vertical offset of the centre, each
// a fraction of two 32-bit values. Nothing for an aperture that is not inside
// the picture.
std::optional<CleanAperture> cleanApertureOf(const AtomReader& atoms, int width, int height) {
  std::optional<AtomReader> clap = findExtensionAtom(atoms, fourcc("clap"));
  if (!clap) return std::nullopt;
  int32_t values[8];
  for (int32_t& v : values)
    if (!clap->s32(v)) return std::nullopt;
  double parts[4];
  for (int i = 0; i < 4; ++i) {
    if (values[2 * i + 1] == 0) return std::nullopt;
    parts[i] = double(values[2 * i]) / values[2 * i + 1];
  }
  CleanAperture aperture;
  aperture.width = int(std::lround(parts[0]));
  aperture.height = int(std::lround(parts[1]));
  // The offsets are from centre to centre, so half the spare width is added: 704 of 720 pixels
  // with offset 0 starts at (720 - 704) / 2 = 8.
  aperture.left = int(std::lround((width - parts[0]) / 2 + parts[2]));
  aperture.top = int(std::lround((height - parts[1]) / 2 + parts[3]));
  if (aperture.width <= 0 || aperture.height <= 0 || aperture.left < 0 || aperture.top < 0 ||
      aperture.left + aperture.width > width || aperture.top + aperture.height > height)
    return std::nullopt;
  // An aperture of full size that passed the test above starts at 0, 0, which is the same as
  // having none.
  if (aperture.width == width && aperture.height == height) return std::nullopt;
  return aperture;
}

}  // namespace

std::optional<CleanAperture> shownAperture(const std::optional<CleanAperture>& cleanAperture, FourCharCode format,
                                           int codedWidth, int codedHeight, int boxWidth, int boxHeight) {
  if (boxWidth == codedWidth && boxHeight == codedHeight) return std::nullopt;
  const FourCharCode kImx[] = {fourcc("mx3n"), fourcc("mx4n"), fourcc("mx5n"),
                               fourcc("mx3p"), fourcc("mx4p"), fourcc("mx5p")};
  const bool imx = std::find(std::begin(kImx), std::end(kImx), format) != std::end(kImx);
  // The blanking is the difference in height: 512 coded rows in a box of 486 show from row 26. The
  // description's own aperture is not consulted here.
  if (imx && boxWidth == codedWidth && boxHeight > 0 && boxHeight < codedHeight)
    return CleanAperture{0, codedHeight - boxHeight, codedWidth, boxHeight};
  return cleanAperture;
}

bool readDecompressionSetup(const uint8_t* record, size_t size, DecompressionSetup& setup) {
  ImageDescription fixed;
  if (!record || size < sizeof fixed) return false;
  // Copied out, since the record's bytes need not be aligned for the structure.
  std::memcpy(&fixed, record, sizeof fixed);
  const uint8_t* rest = record + sizeof fixed;
  const size_t restSize = size - sizeof fixed;

  codecs::VideoDecoderSetup& decoder = setup.decoder;
  decoder.format = fixed.cType;
  decoder.width = fixed.width;
  decoder.height = fixed.height;
  size_t tableSize = 0;
  // Cinepak's grey pictures are not palettised.
  decoder.palette =
      descriptionPalette(fixed.depth, fixed.clutID, fixed.cType != fourcc("cvid"), rest, restSize, tableSize);
  // With a palette the grey mark is dropped, so 40 becomes 8. Without one the field passes
  // unchanged, and grey Cinepak keeps its 40.
  decoder.depth = decoder.palette.empty() ? fixed.depth : (fixed.depth & 0x1F);
  // `tableSize` stays 0 unless a stored table was read, so the atoms start either behind that
  // table or right behind the fixed fields.
  const AtomReader atoms(rest + tableSize, restSize - tableSize);
  decoder.extradata = decoderConfiguration(atoms);
  setup.cleanAperture = cleanApertureOf(atoms, fixed.width, fixed.height);
  return true;
}

}  // namespace qt
