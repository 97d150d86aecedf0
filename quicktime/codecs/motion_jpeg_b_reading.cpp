// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/motion_jpeg_b_reading.h"

#include "quicktime/codecs/jpeg_segments.h"

namespace qt::codecs {

namespace {

constexpr size_t kHeaderBytes = 40;  // ten 32-bit fields
constexpr uint8_t kEndOfImage = 0xD9;

uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The segment at `at` (from its length field) after its marker; false when
// it does not lie inside the field.
bool appendSegment(const uint8_t* field, size_t size, uint32_t at, uint8_t type, std::vector<uint8_t>& out) {
  if (at < kHeaderBytes || size_t(at) + 2 > size) return false;
  const size_t length = size_t(field[at]) << 8 | field[at + 1];
  if (length < 2 || length > size - at) return false;
  out.push_back(jpeg::kMarker);
  out.push_back(type);
  out.insert(out.end(), field + at, field + at + length);
  return true;
}

}  // namespace

bool fromMotionJpegB(const uint8_t* field, size_t size, std::vector<uint8_t>& out) {
  if (size < kHeaderBytes || u32(field + 4) != jpeg::kFieldTag || u32(field + 16) != 0) return false;
  const size_t fieldSize = u32(field + 8) < size ? u32(field + 8) : size;
  const uint32_t quantisation = u32(field + 20), huffman = u32(field + 24), frame = u32(field + 28),
                 scan = u32(field + 32), data = u32(field + 36);
  out.clear();
  out.push_back(jpeg::kMarker);
  out.push_back(jpeg::kStartOfImage);
  // Absent Huffman tables are the standard ones, which JPEG decoders supply.
  if ((quantisation && !appendSegment(field, size, quantisation, jpeg::kQuantisation, out)) ||
      (huffman && !appendSegment(field, size, huffman, jpeg::kHuffman, out)) ||
      !appendSegment(field, size, frame, jpeg::kFrame, out) || !appendSegment(field, size, scan, jpeg::kScan, out) ||
      data < kHeaderBytes || data > fieldSize)
    return false;
  for (size_t at = data; at < fieldSize; ++at) {
    out.push_back(field[at]);
    if (field[at] == jpeg::kMarker) out.push_back(0);
  }
  out.push_back(jpeg::kMarker);
  out.push_back(kEndOfImage);
  return true;
}

}  // namespace qt::codecs
