// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/colour_tables.h"

#include <algorithm>

#include "quicktime/file/atom_reader.h"

namespace qt {

namespace {

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// The Macintosh system palette of 256 colours: a 6 × 6 × 6 cube from white
// to black without its last corner, ten shades each of red, green, blue and
// grey, then black.
std::vector<uint32_t> systemPalette256() {
  std::vector<uint32_t> colours;
  colours.reserve(256);
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t b = 0; b < 6; ++b)
        if (r + g + b < 15) colours.push_back(rgb(0xFF - 0x33 * r, 0xFF - 0x33 * g, 0xFF - 0x33 * b));
  static const uint8_t kShades[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  for (int channel = 0; channel < 4; ++channel)
    for (const uint8_t v : kShades)
      colours.push_back(rgb(channel == 0 || channel == 3 ? v : 0, channel == 1 || channel == 3 ? v : 0,
                            channel == 2 || channel == 3 ? v : 0));
  colours.push_back(rgb(0, 0, 0));
  return colours;
}

std::vector<uint32_t> defaultPalette(int bits) {
  switch (bits) {
    case 1:
      return {rgb(0xFF, 0xFF, 0xFF), rgb(0, 0, 0)};
    case 2:
      return {rgb(0xFF, 0xFF, 0xFF), rgb(0xAC, 0xAC, 0xAC), rgb(0x55, 0x55, 0x55), rgb(0, 0, 0)};
    case 4:
      return {rgb(0xFF, 0xFF, 0xFF), rgb(0xFC, 0xF3, 0x05), rgb(0xFF, 0x64, 0x02), rgb(0xDD, 0x08, 0x06),
              rgb(0xF2, 0x08, 0x84), rgb(0x46, 0x00, 0xA5), rgb(0x00, 0x00, 0xD4), rgb(0x02, 0xAB, 0xEA),
              rgb(0x1F, 0xB7, 0x14), rgb(0x00, 0x64, 0x11), rgb(0x56, 0x2C, 0x05), rgb(0x90, 0x71, 0x3A),
              rgb(0xC0, 0xC0, 0xC0), rgb(0x80, 0x80, 0x80), rgb(0x40, 0x40, 0x40), rgb(0, 0, 0)};
    default:
      return systemPalette256();
  }
}

// From white down to black in equal steps.
std::vector<uint32_t> greyRamp(int bits) {
  const int count = 1 << bits;
  const int step = 256 / (count - 1);
  std::vector<uint32_t> colours;
  for (int i = 0, level = 255; i < count; ++i, level = std::max(0, level - step))
    colours.push_back(rgb(uint32_t(level), uint32_t(level), uint32_t(level)));
  return colours;
}

// A stored colour table: seed, flags, the last index, then for each entry its
// index and 16-bit red, green and blue, of which the high bytes count.
std::vector<uint32_t> storedTable(int bits, const uint8_t* table, size_t available, size_t& tableSize) {
  std::vector<uint32_t> colours(size_t(1) << bits, rgb(0, 0, 0));
  AtomReader reader(table, available);
  uint32_t seed = 0;
  uint16_t flags = 0, lastIndex = 0;
  if (!reader.u32(seed) || !reader.u16(flags) || !reader.u16(lastIndex)) return colours;
  for (uint32_t i = 0; i <= lastIndex; ++i) {
    uint16_t value = 0, r = 0, g = 0, b = 0;
    if (!reader.u16(value) || !reader.u16(r) || !reader.u16(g) || !reader.u16(b)) break;
    if (i < colours.size()) colours[i] = rgb(r >> 8, g >> 8, b >> 8);
  }
  tableSize = reader.position();
  return colours;
}

}  // namespace

std::vector<uint32_t> descriptionPalette(int16_t depth, int16_t clutId, bool greyAllowed, const uint8_t* table,
                                         size_t available, size_t& tableSize) {
  tableSize = 0;
  const int bits = depth & 0x1F;
  const bool grey = (depth & 0x20) != 0;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return {};
  if (grey && !greyAllowed) return {};
  if (grey && bits > 1 && clutId != 0) return greyRamp(bits);
  if (clutId != 0) return defaultPalette(bits);
  return storedTable(bits, table, available, tableSize);
}

}  // namespace qt
