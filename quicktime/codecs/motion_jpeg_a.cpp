/*
 * Builds the output in one pass: SOI, a 44-byte APP1 header, then the rest of the picture
 * unchanged. The segments are walked first, because the header stores where they will lie once it
 * stands in front of them. An input without SOI takes neither step and is copied.
 */
#include "quicktime/codecs/motion_jpeg_a.h"

namespace qt::codecs {
namespace {

constexpr uint8_t kMarker = 0xFF, kStartOfImage = 0xD8, kApp1 = 0xE1;
constexpr uint8_t kQuantisation = 0xDB, kHuffman = 0xC4, kFrame = 0xC0, kScan = 0xDA;
constexpr size_t kHeaderBytes = 44;  // the APP1 marker, its length and ten 32-bit fields

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

struct Offsets {
  uint32_t quantisation = 0, huffman = 0, frame = 0, scan = 0, data = 0;
};

// Walks the segments after SOI up to the scan; offsets are those in the output.
Offsets findSegments(const uint8_t* jpeg, size_t size) {
  Offsets found;
  size_t at = 2;
  while (at + 4 <= size && jpeg[at] == kMarker) {
    const uint8_t type = jpeg[at + 1];
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    // The header pushes each segment 44 bytes on and 2 more skip the marker: a table segment at
    // byte 2 has its length field at 48 in the output.
    const auto offset = uint32_t(at + kHeaderBytes + 2);
    if (type == kQuantisation && found.quantisation == 0) found.quantisation = offset;
    if (type == kHuffman && found.huffman == 0) found.huffman = offset;
    if (type == kFrame) found.frame = offset;
    if (type == kScan) {
      found.scan = offset;
      found.data = uint32_t(offset + length);
      break;
    }
    // The length counts its own two bytes but not the marker, hence the 2, which also moves the
    // walk on when a length is 0.
    at += 2 + length;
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
  out.insert(out.end(), {kMarker, kStartOfImage, kMarker, kApp1, 0x00, uint8_t(kHeaderBytes - 2)});
  put32(out, 0);           // reserved
  put32(out, 0x6D6A7067);  // 'mjpg'
  put32(out, fieldSize);
  put32(out, fieldSize);  // padded field size
  put32(out, 0);          // no next field
  put32(out, offsets.quantisation);
  put32(out, offsets.huffman);
  put32(out, offsets.frame);
  put32(out, offsets.scan);
  put32(out, offsets.data);
  out.insert(out.end(), jpeg + 2, jpeg + size);
}

}  // namespace qt::codecs
