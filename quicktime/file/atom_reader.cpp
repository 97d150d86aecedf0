// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/atom_reader.h"

#include <cstring>

namespace {

// Decodes big-endian fields and atom headers from a byte range the reader does not own. A read
// compares its length with the bytes left before moving the position, so a failed one leaves the
// position unchanged. A child comes out as a new reader, one level deeper, over the same memory,
// which must therefore outlive it.
uint64_t loadBigEndian(const uint8_t* data, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i)
    value = (value << 8) | data[i];
  return value;
}

}  // namespace

bool parseAtomHeader(const uint8_t* data, size_t count, uint64_t available, bool sizeZeroAllowed,
                     AtomHeader& header) {
  RCHECK(count >= kAtomHeaderSize && available >= kAtomHeaderSize);
  const uint32_t size32 = uint32_t(loadBigEndian(data, 4));
  header.type = FourCharCode(loadBigEndian(data + 4, 4));
  header.headerSize = kAtomHeaderSize;
  header.size = size32;
  // Size 1 marks a 64-bit size stored after the type, so a value of 32 there means 16 header bytes
  // and 16 of payload.
  if (size32 == 1) {
    RCHECK(count >= kLargeAtomHeaderSize && available >= kLargeAtomHeaderSize);
    header.headerSize = kLargeAtomHeaderSize;
    header.size = loadBigEndian(data + 8, 8);
  } else if (size32 == 0) {
    RCHECK(sizeZeroAllowed);
    header.size = available;
  }
  // A size of 5 fails here, since it is below the 8 header bytes; readChild would otherwise wrap
  // around when it subtracts the header.
  return header.size >= header.headerSize && header.size <= available;
}

bool AtomReader::bigEndian(size_t count, uint64_t& value) {
  RCHECK(bytesLeft() >= count);
  value = loadBigEndian(current(), count);
  position_ += count;
  return true;
}

bool AtomReader::u8(uint8_t& value) {
  uint64_t v = 0;
  RCHECK(bigEndian(1, v));
  value = uint8_t(v);
  return true;
}

bool AtomReader::u16(uint16_t& value) {
  uint64_t v = 0;
  RCHECK(bigEndian(2, v));
  value = uint16_t(v);
  return true;
}

bool AtomReader::u24(uint32_t& value) {
  uint64_t v = 0;
  RCHECK(bigEndian(3, v));
  value = uint32_t(v);
  return true;
}

bool AtomReader::u32(uint32_t& value) {
  uint64_t v = 0;
  RCHECK(bigEndian(4, v));
  value = uint32_t(v);
  return true;
}

bool AtomReader::u64(uint64_t& value) { return bigEndian(8, value); }

bool AtomReader::s16(int16_t& value) {
  uint16_t v = 0;
  RCHECK(u16(v));
  value = int16_t(v);
  return true;
}

bool AtomReader::s32(int32_t& value) {
  uint32_t v = 0;
  RCHECK(u32(v));
  value = int32_t(v);
  return true;
}

bool AtomReader::s64(int64_t& value) {
  uint64_t v = 0;
  RCHECK(u64(v));
  value = int64_t(v);
  return true;
}

bool AtomReader::bytes(void* destination, size_t count) {
  RCHECK(bytesLeft() >= count);
  // A default-constructed reader has a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (count > 0)
    std::memcpy(destination, current(), count);
  position_ += count;
  return true;
}

bool AtomReader::skip(size_t count) {
  RCHECK(bytesLeft() >= count);
  position_ += count;
  return true;
}

bool AtomReader::readChild(AtomHeader& header, AtomReader& payload) { return readChild(header, payload, false); }

bool AtomReader::readChildCutToEnd(AtomHeader& header, AtomReader& payload) {
  return readChild(header, payload, true);
}

bool AtomReader::readChild(AtomHeader& header, AtomReader& payload, bool cutToEnd) {
  // Readers at depths 0 to 11 may hand out children, which bounds any recursion that follows them.
  RCHECK(depth_ < kMaxAtomDepth);
  const size_t available = bytesLeft();
  const size_t headerBytes = available < kLargeAtomHeaderSize ? available : kLargeAtomHeaderSize;
  if (!parseAtomHeader(current(), headerBytes, available, depth_ == 0, header)) {
    // Only an overlong size can be cut: 100 with 40 bytes left becomes 40. With fewer than 8 bytes
    // no size was parsed, and one smaller than its header stays an error.
    RCHECK(cutToEnd && headerBytes >= kAtomHeaderSize && header.size > available);
    header.size = available;
  }
  // The header check bounded the size by the bytes left, so it fits in size_t.
  const size_t atomSize = size_t(header.size);
  payload = AtomReader(current() + header.headerSize, atomSize - header.headerSize, depth_ + 1);
  position_ += atomSize;
  return true;
}
