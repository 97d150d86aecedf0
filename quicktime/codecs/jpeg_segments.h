// SPDX-License-Identifier: LGPL-2.1-or-later
// The marker segments of a baseline JPEG picture up to its scan, where
// QuickTime's Motion-JPEG field headers point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs::jpeg {

constexpr uint8_t kMarker = 0xFF, kStartOfImage = 0xD8;
constexpr uint8_t kQuantisation = 0xDB, kHuffman = 0xC4, kFrame = 0xC0, kScan = 0xDA;

struct Segment {
  uint8_t type;   // the byte after the marker
  size_t at;      // where its length field starts
  size_t length;  // its bytes from the length field on, as that field says
};

// The segments after SOI up to and including the scan header, in order;
// empty when `jpeg` does not start with SOI. A segment whose length runs past
// the end ends the list before it.
std::vector<Segment> segmentsToScan(const uint8_t* jpeg, size_t size);

// The tag of QuickTime's Motion-JPEG field headers.
constexpr uint32_t kFieldTag = 0x6D6A7067;  // 'mjpg'

// Appends `value`, big-endian, as the field headers hold their fields.
void appendU32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace qt::codecs::jpeg
