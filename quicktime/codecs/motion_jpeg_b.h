// SPDX-License-Identifier: LGPL-2.1-or-later
// Motion-JPEG format B: a JPEG picture without its markers. A field header
// (no marker before it) gives the offsets of the quantisation tables, the
// Huffman tables, the frame header, the scan header and the scan data, each
// segment from its length field on; the scan data has no byte stuffing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs {

// `jpeg` (a baseline picture from SOI on, without restart markers) as one
// 'mjpb' field for a progressive picture: the header, then the quantisation
// tables gathered into one segment, the Huffman tables likewise, the frame and
// scan headers, and the entropy-coded data up to EOI with the zero byte after
// each 0xFF taken out. `jpeg` without SOI, a frame header or a scan is copied
// as it is.
void toMotionJpegB(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& out);

}  // namespace qt::codecs
