// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/sound/sound_description.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/sample_description.h"
#include "quicktime/memory/memory_manager.h"

namespace {

// Where the extension atoms start in a description of `size` bytes; 0 when
// the description is too short for its version or of an unknown one.
size_t extensionsStart(const char* description, size_t size) {
  // Zeroed first, so that whatever a description shorter than version 2's record lacks reads as 0.
  // The version field lies at the same offset in all three records, which lets one copy serve to
  // tell them apart.
  SoundDescriptionV2 fields{};
  std::memcpy(&fields, description, std::min(size, sizeof fields));
  size_t start = 0;
  if (fields.version == soundDescriptionVersion0) start = sizeof(SoundDescription);
  if (fields.version == soundDescriptionVersion1) start = sizeof(SoundDescriptionV1);
  // Version 2 states its own record length, and a longer one than the struct is followed; one
  // below 72 leaves `start` at 0 and the description is refused.
  if (fields.version == soundDescriptionVersion2 && fields.sizeOfStructOnly >= sizeof(SoundDescriptionV2))
    start = fields.sizeOfStructOnly;
  // A start equal to `size` is valid: the description just has no atoms. A 40-byte description
  // marked version 1 would start them at 52, so it gives 0.
  return start <= size ? start : 0;
}

// The extension atoms of a description: where they start and how many bytes they take.
OSErr extensionBytes(SoundDescriptionHandle desc, size_t& start, size_t& size) {
  const auto description = reinterpret_cast<Handle>(desc);
  if (!description) return paramErr;
  const Size total = GetHandleSize(description);
  // The 36 bytes required here guarantee that the version field was really stored.
  if (MemError() != noErr || total < Size(sizeof(SoundDescription))) return paramErr;
  start = extensionsStart(*description, size_t(total));
  if (start == 0) return paramErr;
  size = size_t(total) - start;
  return noErr;
}

Handle copyBytes(const void* bytes, size_t size) {
  Handle copy = NewHandle(Size(size));
  if (copy && size > 0) std::memcpy(*copy, bytes, size);
  return copy;
}

}  // namespace

OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle* extension, OSType idType) {
  if (!extension) return paramErr;
  size_t start = 0, size = 0;
  if (const OSErr error = extensionBytes(desc, start, size); error != noErr) return error;
  const auto* atoms = reinterpret_cast<const uint8_t*>(*reinterpret_cast<Handle>(desc)) + start;
  // A malformed atom, such as one that claims more than the description holds, ends the search.
  const std::optional<AtomReader> payload = findExtensionAtom(AtomReader(atoms, size), idType);
  if (!payload) return userDataItemNotFound;
  Handle copy = copyBytes(payload->current(), payload->size());
  // The caller's handle is set only on success; every error return leaves it as it was.
  if (!copy) return memFullErr;
  *extension = copy;
  return noErr;
}

OSErr qt::GetSoundDescriptionAtoms(SoundDescriptionHandle desc, Handle* atoms) {
  if (!atoms) return paramErr;
  size_t start = 0, size = 0;
  if (const OSErr error = extensionBytes(desc, start, size); error != noErr) return error;
  // The well-formed atoms that lead the extensions; a malformed one ends them.
  const auto* bytes = reinterpret_cast<const uint8_t*>(*reinterpret_cast<Handle>(desc)) + start;
  size_t whole = 0;
  // `whole` never passes `size`, so the unsigned subtraction cannot wrap.
  while (size - whole >= 8) {
    const uint32_t atomSize = (uint32_t(bytes[whole]) << 24) | (uint32_t(bytes[whole + 1]) << 16) |
                              (uint32_t(bytes[whole + 2]) << 8) | uint32_t(bytes[whole + 3]);
    // A size below 8 does not cover the atom's own header, and 0 would keep the loop in place
    // forever. With 30 bytes holding a 20-byte atom and then one claiming 12, only 10 remain, so
    // the first 20 are copied.
    if (atomSize < 8 || atomSize > size - whole) break;
    whole += atomSize;
  }
  if (whole == 0) return userDataItemNotFound;
  Handle copy = copyBytes(bytes, whole);
  if (!copy) return memFullErr;
  *atoms = copy;
  return noErr;
}

// An earlier atom of the same type stays, and GetSoundDescriptionExtension goes on finding that
// one first.
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType) {
  const auto description = reinterpret_cast<Handle>(desc);
  if (!description || !*description || !extension) return paramErr;
  const Size size = GetHandleSize(description), extra = GetHandleSize(extension);
  // Subtracting from the limit keeps the check itself from overflowing.
  if (size < Size(sizeof(SoundDescription)) || extra < 0 || extra > INT32_MAX - 8 - size) return paramErr;
  SetHandleSize(description, size + 8 + extra);
  if (const OSErr error = MemError(); error != noErr) return error;
  // Taken only after the resize, which may move the block.
  auto* atom = reinterpret_cast<uint8_t*>(*description) + size;
  const uint32_t atomSize = uint32_t(8 + extra);
  // Atom headers are big-endian, unlike the fixed record: a 4-byte payload gives the size bytes 0,
  // 0, 0, 12.
  for (int i = 0; i < 4; ++i) {
    atom[i] = uint8_t(atomSize >> (24 - 8 * i));
    atom[4 + i] = uint8_t(idType >> (24 - 8 * i));
  }
  if (extra > 0) std::memcpy(atom + 8, *extension, size_t(extra));
  (**desc).descSize = size + 8 + extra;
  return noErr;
}
