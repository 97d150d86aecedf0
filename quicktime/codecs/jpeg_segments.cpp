// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/jpeg_segments.h"

namespace qt::codecs::jpeg {

// Walks a JPEG's marker segments by their length fields, stopping after the scan header because
// the entropy-coded data behind it has no length to follow.
std::vector<Segment> segmentsToScan(const uint8_t* jpeg, size_t size) {
  std::vector<Segment> found;
  if (size < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return found;
  size_t at = 2;
  while (at + 4 <= size && jpeg[at] == kMarker) {
    const Segment segment{jpeg[at + 1], at + 2, size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]};
    // The length counts its own two bytes, so a value under 2 is malformed.
    if (segment.length < 2 || segment.at + segment.length > size) break;
    found.push_back(segment);
    if (segment.type == kScan) break;
    at = segment.at + segment.length;
  }
  return found;
}

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace qt::codecs::jpeg
