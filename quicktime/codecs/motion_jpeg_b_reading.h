// SPDX-License-Identifier: LGPL-2.1-or-later
// Motion-JPEG format B read back: a field of one picture, its segments at
// the offsets its field header gives, rebuilt as the JPEG picture that it
// came from, so that any JPEG decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qt::codecs {

// `field` (an 'mjpb' sample) as a JPEG picture in `jpeg`: SOI, the
// quantisation and Huffman tables, the frame and scan headers, the scan data
// with a zero byte after each 0xFF, EOI. False, with `jpeg` unspecified, for
// a sample without the field header, with segments outside it, or of two
// fields (an interlaced picture).
bool fromMotionJpegB(const uint8_t* field, size_t size, std::vector<uint8_t>& jpeg);

}  // namespace qt::codecs
