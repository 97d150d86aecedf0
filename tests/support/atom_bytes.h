// SPDX-License-Identifier: LGPL-2.1-or-later
// Byte-level helpers for building atoms in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "quicktime/file/atom_buffer.h"
#include "quicktime/file/sample_description.h"

namespace testatoms {

// Offset of the first atom of the type in `bytes` (found by its type field).
size_t atomOffset(const std::vector<uint8_t>& bytes, const char* type);
void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t getU32(const std::vector<uint8_t>& bytes, size_t offset);
std::vector<uint8_t> u32Bytes(uint32_t value);
// An atom of the type around `payload`.
std::vector<uint8_t> makeAtom(const char* type, const std::vector<uint8_t>& payload);
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts);
std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& bytes);
// A 'moov' holding only a 'cmov': `algorithm` in its 'dcom', then `statedSize`
// and `stream` in its 'cmvd'.
std::vector<uint8_t> makeCompressedMovie(const char* algorithm, uint32_t statedSize,
                                         const std::vector<uint8_t>& stream);
// `resource` compressed with zlib, of its true size.
std::vector<uint8_t> compressMovie(const std::vector<uint8_t>& resource);
// A movie file whose 'moov', its last atom, is replaced by a compressed one;
// empty when the 'moov' is not last.
std::vector<uint8_t> withCompressedMovie(const std::vector<uint8_t>& file);

// Entry bodies whose every field differs from its default: the sound one of
// version 0, its sizeOfStructOnly leaving 8 bytes after the version 2 fields.
VideoSampleEntry videoFieldsUnlikeDefaults();
SoundSampleEntry soundFieldsUnlikeDefaults();

// The bytes of a sample entry's body, which has no header of its own; throws when it cannot be written.
template <class Body>
std::vector<uint8_t> bodyBytes(Body body) {
  AtomWriter writer;
  AtomBuffer buf(writer);
  if (!body.readWrite(buf)) throw std::logic_error("cannot write a sample description");
  return writer.take();
}

// The bytes of `atom` written whole; empty when writing fails.
template <typename T>
std::vector<uint8_t> written(T atom) {
  AtomWriter writer;
  return writeAtom(atom, writer) ? writer.take() : std::vector<uint8_t>();
}

}  // namespace testatoms
