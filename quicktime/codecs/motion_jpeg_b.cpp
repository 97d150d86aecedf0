// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/motion_jpeg_b.h"

#include <algorithm>

#include "quicktime/codecs/jpeg_segments.h"

namespace qt::codecs {
namespace {

using jpeg::appendU32;
constexpr size_t kHeaderBytes = 40;  // ten 32-bit fields
constexpr size_t kLengthBytes = 2;
constexpr uint8_t kStuffing = 0x00;

// The tables of every segment of `type` behind one length field; nothing when there are none.
std::vector<uint8_t> gathered(const uint8_t* picture, const std::vector<jpeg::Segment>& segments, uint8_t type) {
  std::vector<uint8_t> out(kLengthBytes);
  for (const jpeg::Segment& s : segments)
    if (s.type == type) out.insert(out.end(), picture + s.at + kLengthBytes, picture + s.at + s.length);
  if (out.size() == kLengthBytes) return {};
  out[0] = uint8_t(out.size() >> 8), out[1] = uint8_t(out.size());
  return out;
}

const jpeg::Segment* find(const std::vector<jpeg::Segment>& segments, uint8_t type) {
  for (const jpeg::Segment& s : segments)
    if (s.type == type) return &s;
  return nullptr;
}

// Appends `bytes`, giving where they start (0 for none, as the header marks an absent segment).
uint32_t place(std::vector<uint8_t>& out, const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const auto offset = uint32_t(out.size());
  out.insert(out.end(), bytes, bytes + size);
  return offset;
}

// The entropy-coded data from `at` up to the next marker, without its stuffing.
void appendUnstuffed(const uint8_t* picture, size_t at, size_t size, std::vector<uint8_t>& out) {
  while (at < size) {
    const uint8_t byte = picture[at++];
    if (byte != jpeg::kMarker) {
      out.push_back(byte);
      continue;
    }
    if (at < size && picture[at] == jpeg::kMarker) continue;  // fill before a marker
    if (at >= size || picture[at] != kStuffing) return;       // a marker: EOI ends the data
    out.push_back(byte);
    ++at;
  }
}

}  // namespace

void toMotionJpegB(const uint8_t* picture, size_t size, std::vector<uint8_t>& out) {
  const std::vector<jpeg::Segment> segments = jpeg::segmentsToScan(picture, size);
  const jpeg::Segment* frame = find(segments, jpeg::kFrame);
  const jpeg::Segment* scan = find(segments, jpeg::kScan);
  if (!frame || !scan) {
    out.assign(picture, picture + size);
    return;
  }
  const std::vector<uint8_t> quantisation = gathered(picture, segments, jpeg::kQuantisation);
  const std::vector<uint8_t> huffman = gathered(picture, segments, jpeg::kHuffman);
  out.assign(kHeaderBytes, 0);
  const uint32_t quantisationAt = place(out, quantisation.data(), quantisation.size());
  const uint32_t huffmanAt = place(out, huffman.data(), huffman.size());
  const uint32_t frameAt = place(out, picture + frame->at, frame->length);
  const uint32_t scanAt = place(out, picture + scan->at, scan->length);
  const auto dataAt = uint32_t(out.size());
  appendUnstuffed(picture, scan->at + scan->length, size, out);
  const auto fieldSize = uint32_t(out.size());
  std::vector<uint8_t> header;
  header.reserve(kHeaderBytes);
  appendU32(header, 0);  // reserved
  appendU32(header, jpeg::kFieldTag);
  appendU32(header, fieldSize);
  appendU32(header, fieldSize);  // padded field size
  appendU32(header, 0);          // no second field
  for (const uint32_t offset : {quantisationAt, huffmanAt, frameAt, scanAt, dataAt}) appendU32(header, offset);
  std::copy(header.begin(), header.end(), out.begin());
}

}  // namespace qt::codecs
