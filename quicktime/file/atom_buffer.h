// SPDX-License-Identifier: LGPL-2.1-or-later
// One interface that either reads an atom's fields or writes them, so that each
// atom lists its fields once, in a single readWrite function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quicktime/file/atom_reader.h"
#include "quicktime/file/atom_writer.h"

// Writes `atom` as a whole atom, header included.
template <typename T>
[[nodiscard]] bool writeAtom(T& atom, AtomWriter& writer);
// Reads `atom` from the payload of an atom of its type.
template <typename T>
[[nodiscard]] bool readPayload(AtomReader payload, T& atom);

class AtomBuffer {
 public:
  explicit AtomBuffer(AtomReader& reader) : reader_(&reader) {}
  explicit AtomBuffer(AtomWriter& writer) : writer_(&writer) {}
  AtomBuffer(const AtomBuffer&) = delete;
  AtomBuffer& operator=(const AtomBuffer&) = delete;

  bool reading() const { return reader_ != nullptr; }

  [[nodiscard]] bool u8(uint8_t& value);
  [[nodiscard]] bool u16(uint16_t& value);
  [[nodiscard]] bool u24(uint32_t& value);
  [[nodiscard]] bool u32(uint32_t& value);
  [[nodiscard]] bool u64(uint64_t& value);
  [[nodiscard]] bool s16(int16_t& value);
  [[nodiscard]] bool s32(int32_t& value);
  [[nodiscard]] bool s64(int64_t& value);
  // 64 bits when `wide`, else 32 (times and durations in version 0 or 1 atoms);
  // writing fails rather than cut a value that does not fit.
  [[nodiscard]] bool u32or64(bool wide, uint64_t& value);
  [[nodiscard]] bool s32or64(bool wide, int64_t& value);
  [[nodiscard]] bool f64(double& value);
  template <typename T, size_t N>
  [[nodiscard]] bool array(std::array<T, N>& values) {
    for (T& value : values)
      RCHECK(scalar(value));
    return true;
  }
  template <typename T, size_t N>
  [[nodiscard]] bool array(T (&values)[N]) {
    for (T& value : values)
      RCHECK(scalar(value));
    return true;
  }
  // Exactly `count` bytes: read into `data`, or written from it (which must hold `count`).
  [[nodiscard]] bool bytes(std::vector<uint8_t>& data, size_t count);
  // Everything up to the end of the atom when reading; all of `data` when writing.
  [[nodiscard]] bool rest(std::vector<uint8_t>& data);
  // Reserved bytes: skipped when reading, zeros when writing.
  [[nodiscard]] bool reserved(size_t count);
  [[nodiscard]] bool fullHeader(uint8_t& version, uint32_t& flags);
  // Whether `count` entries of `entrySize` bytes remain; call before allocating them.
  [[nodiscard]] bool hasEntries(uint32_t count, uint32_t entrySize) const {
    return !reader_ || reader_->hasEntries(count, entrySize);
  }

  // A child that must be present.
  template <typename T>
  [[nodiscard]] bool child(T& atom) {
    return writer_ ? writeAtom(atom, *writer_) : readFirst(atom, true);
  }
  // A child that a file may leave out: absent leaves `atom` as it is. Always written.
  template <typename T>
  [[nodiscard]] bool defaultedChild(T& atom) {
    return writer_ ? writeAtom(atom, *writer_) : readFirst(atom, false);
  }
  template <typename T>
  [[nodiscard]] bool optionalChild(std::optional<T>& atom) {
    if (writer_)
      return !atom || writeAtom(*atom, *writer_);
    atom.reset();
    RCHECK(scanChildren());
    return !findChild(T::kType) || readFirst(atom.emplace(), true);
  }
  // Every child of the type, in file order.
  template <typename T>
  [[nodiscard]] bool children(std::vector<T>& atoms) {
    if (writer_) {
      for (T& atom : atoms)
        RCHECK(writeAtom(atom, *writer_));
      return true;
    }
    RCHECK(scanChildren());
    atoms.clear();
    for (const ScannedChild& found : children_)
      if (found.type == T::kType)
        RCHECK(readPayload(found.payload, atoms.emplace_back()));
    return true;
  }
  // A table: a u32 count, then that many entries, each at least `entrySize`
  // bytes long; `entry` reads or writes one.
  template <typename T, typename Entry>
  [[nodiscard]] bool table(std::vector<T>& entries, uint32_t entrySize, Entry&& entry) {
    uint32_t count = uint32_t(entries.size());
    RCHECK(reading() || count == entries.size());
    RCHECK(u32(count));
    if (reader_) {
      RCHECK(hasEntries(count, entrySize));  // before allocating anything
      entries.assign(count, T());
    }
    for (T& e : entries)
      RCHECK(entry(e));
    return true;
  }
  // Reading: the list of children ends here, either because fewer bytes than a
  // header are left or at a bare 32-bit zero (how user data lists may end).
  bool atListEnd() const;
  // The next child in sequence, whose type is data (sample description and
  // data reference entries, user data items); `body` reads or writes its payload.
  template <typename Body>
  [[nodiscard]] bool sequentialChild(FourCharCode& type, Body&& body) {
    if (writer_) {
      const size_t start = writer_->beginAtom(type);
      AtomBuffer payload(*writer_);
      return body(payload) && writer_->endAtom(start);
    }
    AtomHeader header;
    AtomReader payloadReader;
    RCHECK(reader_->readChild(header, payloadReader));
    type = header.type;
    AtomBuffer payload(payloadReader);
    return body(payload);
  }

 private:
  struct ScannedChild {
    FourCharCode type;
    AtomReader payload;
  };

  bool scalar(uint16_t& value) { return u16(value); }
  bool scalar(int32_t& value) { return s32(value); }
  enum class Scan { notYet, done, failed };
  // Reads the headers of all children left in the atom, once.
  [[nodiscard]] bool scanChildren();
  // The first scanned child of the type, or null.
  const AtomReader* findChild(FourCharCode type) const;

  // Reads the first child of the atom's type; false if it is required and absent.
  template <typename T>
  [[nodiscard]] bool readFirst(T& atom, bool required) {
    RCHECK(scanChildren());
    const AtomReader* payload = findChild(T::kType);
    return payload ? readPayload(*payload, atom) : !required;
  }

  AtomReader* reader_ = nullptr;
  AtomWriter* writer_ = nullptr;
  Scan scan_ = Scan::notYet;
  std::vector<ScannedChild> children_;
};

template <typename T>
bool writeAtom(T& atom, AtomWriter& writer) {
  const size_t start = writer.beginAtom(T::kType);
  AtomBuffer payload(writer);
  return atom.readWrite(payload) && writer.endAtom(start);
}

template <typename T>
bool readPayload(AtomReader payload, T& atom) {
  AtomBuffer buffer(payload);
  return atom.readWrite(buffer);
}

// The size of `atom` written whole, header included, counted by writing it
// without keeping the bytes; nothing when it cannot be written.
template <typename T>
std::optional<uint64_t> atomSize(T& atom) {
  AtomWriter counter{AtomWriter::Counting()};
  if (!writeAtom(atom, counter))
    return std::nullopt;
  return counter.size();
}

// Reads `atom` from a buffer that starts with it (header included).
template <typename T>
[[nodiscard]] bool readAtom(const uint8_t* data, size_t size, T& atom) {
  AtomReader whole(data, size);
  AtomHeader header;
  AtomReader payload;
  return whole.readChild(header, payload) && header.type == T::kType && readPayload(payload, atom);
}
