// SPDX-License-Identifier: LGPL-2.1-or-later
// Motion-JPEG format A: a JPEG picture with QuickTime's field header in an
// APP1 marker right after its start-of-image marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs {

// `jpeg` (one field, from SOI on) with the 'mjpg' field header inserted:
// field and padded sizes, no next field, and the offsets of the quantisation
// tables, Huffman tables, frame header, scan header and scan data, each
// pointing at the segment's length field as FFmpeg's mjpegadump writes them
// (0 for a segment the picture lacks). `jpeg` that does not start with SOI is
// copied as it is.
void addMotionJpegAHeader(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& out);

}  // namespace qt::codecs
