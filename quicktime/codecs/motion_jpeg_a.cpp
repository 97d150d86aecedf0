// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/motion_jpeg_a.h"

#include "quicktime/codecs/jpeg_segments.h"

namespace qt::codecs {
namespace {

using jpeg::appendU32;
using jpeg::kMarker;
using jpeg::kStartOfImage;
constexpr uint8_t kApp1 = 0xE1;
constexpr size_t kHeaderBytes = 44;  // the APP1 marker, its length and ten 32-bit fields

struct Offsets {
  uint32_t quantisation = 0, huffman = 0, frame = 0, scan = 0, data = 0;
};

// Where the segments land in the output, behind the inserted header.
Offsets findSegments(const uint8_t* picture, size_t size) {
  Offsets found;
  for (const jpeg::Segment& segment : jpeg::segmentsToScan(picture, size)) {
    // The header goes in right after SOI, so everything behind SOI moves by 44 bytes: a first
    // segment's length field at 4 lands at 48.
    const auto offset = uint32_t(segment.at + kHeaderBytes);
    // Zero stands for not found yet, which no real offset can be, so the first of several table
    // segments keeps its place.
    if (segment.type == jpeg::kQuantisation && found.quantisation == 0) found.quantisation = offset;
    if (segment.type == jpeg::kHuffman && found.huffman == 0) found.huffman = offset;
    if (segment.type == jpeg::kFrame) found.frame = offset;
    if (segment.type == jpeg::kScan) {
      found.scan = offset;
      // The length counts from the length field, so adding it gives the first entropy-coded byte.
      found.data = uint32_t(offset + segment.length);
    }
  }
  return found;
}

}  // namespace

void addMotionJpegAHeader(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) {
    out.assign(jpeg, jpeg + size);
    return;
  }
  const Offsets offsets = findSegments(jpeg, size);
  const auto fieldSize = uint32_t(size + kHeaderBytes);
  out.reserve(fieldSize);
  // An APP1 length leaves out the two marker bytes: 44 - 2 = 42, which fits the low byte under a
  // zero high one.
  out.insert(out.end(), {kMarker, kStartOfImage, kMarker, kApp1, 0x00, uint8_t(kHeaderBytes - 2)});
  appendU32(out, 0);  // reserved
  appendU32(out, jpeg::kFieldTag);
  appendU32(out, fieldSize);
  appendU32(out, fieldSize);  // padded field size
  appendU32(out, 0);          // no next field
  appendU32(out, offsets.quantisation);
  appendU32(out, offsets.huffman);
  appendU32(out, offsets.frame);
  appendU32(out, offsets.scan);
  appendU32(out, offsets.data);
  // SOI is already written ahead of the header, so the picture's own is skipped.
  out.insert(out.end(), jpeg + 2, jpeg + size);
}

}  // namespace qt::codecs
