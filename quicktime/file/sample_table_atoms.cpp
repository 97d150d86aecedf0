// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/sample_table_atoms.h"

#include "quicktime/file/atom_buffer.h"

// Gives each sample table atom one readWrite for both directions: version and flags, then a table
// whose callback handles a single entry. The number passed to table matches the bytes that
// callback covers, such as 12 for three 32-bit fields, so the two must change together.
// SampleTableAtom runs the atoms in file order, and SampleSizeAtom alone has a second form without
// a table.
bool TimeToSampleAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.table(entries, 8, [&](TimeToSampleEntry& e) {
           return buf.u32(e.sampleCount) && buf.u32(e.sampleDuration);
         });
}

bool CompositionOffsetAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.table(entries, 8, [&](CompositionOffsetEntry& e) {
           return buf.u32(e.sampleCount) && buf.s32(e.sampleOffset);
         });
}

bool SyncSampleAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) &&
         buf.table(sampleNumbers, 4, [&](uint32_t& number) { return buf.u32(number); });
}

bool SampleToChunkAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.table(entries, 12, [&](SampleToChunkEntry& e) {
           return buf.u32(e.firstChunk) && buf.u32(e.samplesPerChunk) && buf.u32(e.sampleDescriptionIndex);
         });
}

bool SampleSizeAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && buf.u32(sampleSize));
  // A thousand samples of 512 bytes are stored as just 512 and 1000. When reading, sizes left from
  // an earlier parse are dropped.
  if (sampleSize != 0) {
    // Every sample has the same size; the count alone follows.
    if (buf.reading())
      entrySizes.clear();
    return buf.u32(sampleCount);
  }
  RCHECK(buf.table(entrySizes, 4, [&](uint32_t& size) { return buf.u32(size); }));
  // A writer must not state a count that its table contradicts.
  RCHECK(buf.reading() || sampleCount == entrySizes.size());
  // Reading takes the count from the table; when writing, the check above has already made the two
  // equal.
  sampleCount = uint32_t(entrySizes.size());
  return true;
}

bool ChunkOffsetAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.table(offsets, 4, [&](uint32_t& offset) { return buf.u32(offset); });
}

bool ChunkLargeOffsetAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.table(offsets, 8, [&](uint64_t& offset) { return buf.u64(offset); });
}

bool SampleTableAtom::readWrite(AtomBuffer& buf) {
  // In the order FFmpeg writes them.
  return buf.defaultedChild(sampleDescription) && buf.defaultedChild(timeToSample) && buf.optionalChild(syncSample) &&
         buf.optionalChild(compositionOffset) && buf.defaultedChild(sampleToChunk) &&
         buf.defaultedChild(sampleSize) && buf.optionalChild(chunkOffset) && buf.optionalChild(chunkLargeOffset);
}
