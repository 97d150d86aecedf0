// SPDX-License-Identifier: LGPL-2.1-or-later
// The colours of palettised pictures: the colour table of an image
// description, the Macintosh default tables, and grey ramps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt {

// The palette that a picture of `depth` bits (an image description's depth
// field, where 0x20 marks grey) uses, as 0xAARRGGBB entries. `clutId` is the
// description's colour table ID; with 0, the table is read from `table`, the
// bytes after the fixed record, and `tableSize` receives the bytes it takes
// there. Empty for pictures that are not palettised (`tableSize` 0); a table
// that does not fit leaves the entries it could not read black.
std::vector<uint32_t> descriptionPalette(int16_t depth, int16_t clutId, bool greyAllowed, const uint8_t* table,
                                         size_t available, size_t& tableSize);

}  // namespace qt
