// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/atom_buffer.h"

#include <cstring>

#include "quicktime/core/four_char_code.h"

namespace {

// One set of field calls serves both directions: with a reader each call fills its argument from
// the atom, without one it hands the argument to the writer, so one description of a layout can
// parse and produce it. Calls must follow the order of the fields, as each continues where the
// last one ended. When reading, children are scanned once into a list and then looked up by type.
constexpr FourCharCode kUserData = fourcc("udta");
constexpr FourCharCode kMetadata = fourcc("meta");

}  // namespace

bool AtomBuffer::u8(uint8_t& value) {
  if (reader_)
    return reader_->u8(value);
  writer_->u8(value);
  return true;
}

bool AtomBuffer::u16(uint16_t& value) {
  if (reader_)
    return reader_->u16(value);
  writer_->u16(value);
  return true;
}

bool AtomBuffer::u24(uint32_t& value) {
  if (reader_)
    return reader_->u24(value);
  RCHECK(value <= 0xFFFFFF);
  writer_->u24(value);
  return true;
}

bool AtomBuffer::u32(uint32_t& value) {
  if (reader_)
    return reader_->u32(value);
  writer_->u32(value);
  return true;
}

bool AtomBuffer::u64(uint64_t& value) {
  if (reader_)
    return reader_->u64(value);
  writer_->u64(value);
  return true;
}

bool AtomBuffer::s16(int16_t& value) {
  if (reader_)
    return reader_->s16(value);
  writer_->u16(uint16_t(value));
  return true;
}

bool AtomBuffer::s32(int32_t& value) {
  if (reader_)
    return reader_->s32(value);
  writer_->u32(uint32_t(value));
  return true;
}

bool AtomBuffer::s64(int64_t& value) {
  if (reader_)
    return reader_->s64(value);
  writer_->u64(uint64_t(value));
  return true;
}

bool AtomBuffer::u32or64(bool wide, uint64_t& value) {
  if (wide)
    return u64(value);
  uint32_t narrow = uint32_t(value);
  // A value being read into may hold anything before the call; one being written must survive the
  // narrowing, so 0x100000000, which would become 0, is refused.
  RCHECK(reading() || narrow == value);
  RCHECK(u32(narrow));
  value = narrow;
  return true;
}

bool AtomBuffer::s32or64(bool wide, int64_t& value) {
  if (wide)
    return s64(value);
  int32_t narrow = int32_t(value);
  RCHECK(reading() || narrow == value);
  RCHECK(s32(narrow));
  value = narrow;
  return true;
}

bool AtomBuffer::f64(double& value) {
  static_assert(sizeof(double) == sizeof(uint64_t), "IEEE-754 double expected");
  uint64_t bits = 0;
  // The bit pattern travels as an integer: 1.0 is written as 0x3FF0000000000000, and the copy back
  // then changes nothing.
  std::memcpy(&bits, &value, sizeof bits);
  RCHECK(u64(bits));
  std::memcpy(&value, &bits, sizeof bits);
  return true;
}

bool AtomBuffer::bytes(std::vector<uint8_t>& data, size_t count) {
  if (writer_) {
    RCHECK(data.size() == count);
    writer_->bytes(data.data(), count);
    return true;
  }
  // Checked before the resize, so that a count larger than what is left allocates nothing.
  RCHECK(reader_->bytesLeft() >= count);
  data.resize(count);
  return reader_->bytes(data.data(), count);
}

bool AtomBuffer::rest(std::vector<uint8_t>& data) {
  return bytes(data, reader_ ? reader_->bytesLeft() : data.size());
}

bool AtomBuffer::reserved(size_t count) {
  if (reader_)
    return reader_->skip(count);
  writer_->zeros(count);
  return true;
}

bool AtomBuffer::fullHeader(uint8_t& version, uint32_t& flags) { return u8(version) && u24(flags); }

bool AtomBuffer::atListEnd() const {
  if (!reader_)
    return true;
  uint32_t next = 0;
  // Peeking through a copy leaves the terminating zero unread for the caller.
  AtomReader peek = *reader_;
  return reader_->atEnd() || (peek.u32(next) && next == 0);
}

bool AtomBuffer::scanChildren() {
  if (scan_ == Scan::notYet) {
    // Set before the loop, so that an early return leaves the scan failed and later calls report
    // that without scanning again.
    scan_ = Scan::failed;
    while (!reader_->atEnd()) {
      AtomHeader header;
      AtomReader payload;
      // User data and metadata that run past their parent are cut to it, as
      // FFmpeg reads them: they are decoration, which the items that fit still serve.
      if (!reader_->readChild(header, payload))
        RCHECK((header.type == kUserData || header.type == kMetadata) && reader_->readChildCutToEnd(header, payload));
      children_.push_back({header.type, payload});
    }
    scan_ = Scan::done;
  }
  return scan_ == Scan::done;
}

const AtomReader* AtomBuffer::findChild(FourCharCode type) const {
  // Children are kept in file order, so the first of several with the same type wins.
  for (const ScannedChild& found : children_)
    if (found.type == type)
      return &found.payload;
  return nullptr;
}
