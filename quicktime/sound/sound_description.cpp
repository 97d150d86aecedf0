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
  SoundDescriptionV2 fields{};
  std::memcpy(&fields, description, std::min(size, sizeof fields));
  size_t start = 0;
  if (fields.version == soundDescriptionVersion0) start = sizeof(SoundDescription);
  if (fields.version == soundDescriptionVersion1) start = sizeof(SoundDescriptionV1);
  if (fields.version == soundDescriptionVersion2 && fields.sizeOfStructOnly >= sizeof(SoundDescriptionV2))
    start = fields.sizeOfStructOnly;
  return start <= size ? start : 0;
}

}  // namespace

OSErr GetSoundDescriptionExtension(SoundDescriptionHandle desc, Handle* extension, OSType idType) {
  const auto description = reinterpret_cast<Handle>(desc);
  if (!description || !extension) return paramErr;
  const Size size = GetHandleSize(description);
  if (MemError() != noErr || size < Size(sizeof(SoundDescription))) return paramErr;
  const size_t start = extensionsStart(*description, size_t(size));
  if (start == 0) return paramErr;

  const auto* atoms = reinterpret_cast<const uint8_t*>(*description) + start;
  // A malformed atom, such as one that claims more than the description holds, ends the search.
  const std::optional<AtomReader> payload = findExtensionAtom(AtomReader(atoms, size_t(size) - start), idType);
  if (!payload) return userDataItemNotFound;
  Handle copy = NewHandle(Size(payload->size()));
  if (!copy) return memFullErr;
  if (payload->size() > 0) std::memcpy(*copy, payload->current(), payload->size());
  *extension = copy;
  return noErr;
}

OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType) {
  const auto description = reinterpret_cast<Handle>(desc);
  if (!description || !*description || !extension) return paramErr;
  const Size size = GetHandleSize(description), extra = GetHandleSize(extension);
  if (size < Size(sizeof(SoundDescription)) || extra < 0 || extra > INT32_MAX - 8 - size) return paramErr;
  SetHandleSize(description, size + 8 + extra);
  if (const OSErr error = MemError(); error != noErr) return error;
  auto* atom = reinterpret_cast<uint8_t*>(*description) + size;
  const uint32_t atomSize = uint32_t(8 + extra);
  for (int i = 0; i < 4; ++i) {
    atom[i] = uint8_t(atomSize >> (24 - 8 * i));
    atom[4 + i] = uint8_t(idType >> (24 - 8 * i));
  }
  if (extra > 0) std::memcpy(atom + 8, *extension, size_t(extra));
  (**desc).descSize = size + 8 + extra;
  return noErr;
}
