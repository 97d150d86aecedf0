// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/fragment_atoms.h"

#include "quicktime/file/atom_buffer.h"

// Lists the fields of the movie fragment atoms in file order, while the AtomBuffer passed in
// decides whether they are read or written. Version and flags come first because they settle the
// width or presence of later fields, so a writer must set them to match its data. Containers pass
// their children to the buffer, which finds them by type when reading.
bool MovieExtendsHeaderAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  return buf.u32or64(version == 1, fragmentDuration);
}

bool TrackExtendsAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.u32(trackId) && buf.u32(descriptionIndex) && buf.u32(sampleDuration) &&
         buf.u32(sampleSize) && buf.u32(sampleFlags);
}

bool MovieExtendsAtom::readWrite(AtomBuffer& buf) { return buf.optionalChild(header) && buf.children(tracks); }

bool MovieFragmentHeaderAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.u32(sequenceNumber);
}

bool TrackFragmentHeaderAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && buf.u32(trackId));
  // A clear flag counts as success and leaves the field's old value alone; the && chain below
  // keeps the file order.
  const auto optional = [&](uint32_t flag, auto&& field) { return (flags & flag) == 0 || field(); };
  return optional(kBaseDataOffset, [&] { return buf.u64(baseDataOffset); }) &&
         optional(kDescriptionIndex, [&] { return buf.u32(descriptionIndex); }) &&
         optional(kSampleDuration, [&] { return buf.u32(sampleDuration); }) &&
         optional(kSampleSize, [&] { return buf.u32(sampleSize); }) &&
         optional(kSampleFlags, [&] { return buf.u32(sampleFlags); });
}

bool TrackFragmentDecodeTimeAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  return buf.u32or64(version == 1, baseMediaDecodeTime);
}

// Bytes one entry takes under the current flags: duration and size alone give 8, no per-sample
// flag gives 0.
uint32_t TrackRunAtom::entrySize() const {
  uint32_t size = 0;
  for (const uint32_t field : {kSampleDuration, kSampleSize, kSampleFlags, kSampleCompositionOffset})
    if (has(field)) size += 4;
  return size;
}

bool TrackRunAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && buf.u32(sampleCount));
  RCHECK(!has(kDataOffset) || buf.s32(dataOffset));
  RCHECK(!has(kFirstSampleFlags) || buf.u32(firstSampleFlags));
  const uint32_t size = entrySize();
  // Entries of zero bytes would pass hasEntries with any count, so a huge sampleCount could force
  // a huge allocation. The count itself is kept.
  if (size == 0) {
    entries.clear();
    return true;
  }
  if (buf.reading()) {
    RCHECK(buf.hasEntries(sampleCount, size));  // before allocating anything
    entries.assign(sampleCount, TrackRunEntry());
  }
  // Matters when writing: the count has already gone out, so it must equal the entries that
  // follow.
  RCHECK(entries.size() == sampleCount);
  for (TrackRunEntry& e : entries) {
    RCHECK(!has(kSampleDuration) || buf.u32(e.duration));
    RCHECK(!has(kSampleSize) || buf.u32(e.size));
    RCHECK(!has(kSampleFlags) || buf.u32(e.flags));
    RCHECK(!has(kSampleCompositionOffset) || buf.s32(e.compositionOffset));
  }
  return true;
}

bool TrackFragmentAtom::readWrite(AtomBuffer& buf) {
  return buf.child(header) && buf.optionalChild(decodeTime) && buf.children(runs);
}

// A missing header does not fail the read; it keeps the values it had.
bool MovieFragmentAtom::readWrite(AtomBuffer& buf) { return buf.defaultedChild(header) && buf.children(tracks); }
