// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/movie_atoms.h"

#include "quicktime/file/atom_buffer.h"

// Describes the movie header, tracks, edit lists and user data as chains of buffer calls that both
// read and write, so the order of calls is the order in the file. MovieAtom passes the buffer to
// its tracks, and each track to its edits, media and user data. In the versioned headers and the
// edit list, version 1 widens times and durations to 64 bits, and higher versions are refused.
bool MovieHeaderAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  const bool wide = version == 1;
  return buf.u32or64(wide, creationTime) && buf.u32or64(wide, modificationTime) && buf.u32(timeScale) &&
         buf.u32or64(wide, duration) && buf.s32(preferredRate) && buf.s16(preferredVolume) && buf.reserved(10) &&
         buf.array(matrix) && buf.s32(previewTime) && buf.s32(previewDuration) && buf.s32(posterTime) &&
         buf.s32(selectionTime) && buf.s32(selectionDuration) && buf.s32(currentTime) && buf.u32(nextTrackId);
}

bool TrackHeaderAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  const bool wide = version == 1;
  return buf.u32or64(wide, creationTime) && buf.u32or64(wide, modificationTime) && buf.u32(trackId) &&
         buf.reserved(4) && buf.u32or64(wide, duration) && buf.reserved(8) && buf.s16(layer) &&
         buf.s16(alternateGroup) && buf.s16(volume) && buf.reserved(2) && buf.array(matrix) && buf.s32(width) &&
         buf.s32(height);
}

bool EditListAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  const bool wide = version == 1;
  // An entry takes 4 + 4 + 4 bytes in version 0 and 8 + 8 + 4 in version 1, as the rate stays 32
  // bits; the media time is signed because -1 marks an empty edit.
  return buf.table(entries, wide ? 20 : 12, [&](EditListEntry& e) {
    return buf.u32or64(wide, e.segmentDuration) && buf.s32or64(wide, e.mediaTime) && buf.s32(e.mediaRate);
  });
}

bool EditAtom::readWrite(AtomBuffer& buf) { return buf.optionalChild(editList); }

bool UserDataAtom::readWrite(AtomBuffer& buf) {
  // The loop appends items but indexes them from 0, so leftovers from an earlier read would be
  // overwritten in place of the new ones.
  if (buf.reading())
    items.clear();
  for (size_t i = 0; buf.reading() ? !buf.atListEnd() : i < items.size(); ++i) {
    if (buf.reading())
      items.emplace_back();
    UserDataItem& item = items[i];
    const bool fits = buf.sequentialChild(item.type, [&](AtomBuffer& body) { return body.rest(item.data); });
    // A failure while writing is a real error and is returned; only a read goes on to the trimming
    // below.
    RCHECK(fits || buf.reading());
    // User data is optional decoration: an item that does not fit in the list
    // ends it, and the items before it stay.
    if (!fits) {
      // Drops the item added in this pass: if the third does not fit, two remain and the read
      // still succeeds.
      items.pop_back();
      break;
    }
  }
  return true;
}

bool TrackAtom::readWrite(AtomBuffer& buf) {
  return buf.child(header) && buf.optionalChild(edits) && buf.optionalChild(media) && buf.optionalChild(userData);
}

bool MovieAtom::readWrite(AtomBuffer& buf) {
  return buf.child(header) && buf.children(tracks) && buf.optionalChild(extends) && buf.optionalChild(userData);
}
