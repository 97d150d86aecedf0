// SPDX-License-Identifier: LGPL-2.1-or-later
// User data lists of movies and tracks.
#include <algorithm>
#include <cstring>
#include <limits>

#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

namespace {

// Item `index` of the type, counting from 1; index 0 also names the first, as
// QuickTime's own sample code asks for it.
const UserDataItem* findItem(const UserDataRecord& list, OSType type, long index) {
  long wanted = std::max(index, 1L);
  // The && skips the decrement for items of other types: with types A, B, A, index 2 of A returns
  // the third item.
  for (const UserDataItem& item : list.items)
    if (item.type == type && --wanted == 0) return &item;
  return nullptr;
}

}  // namespace

// The list returned is the movie record's own, not a copy, so it lasts only as long as that
// record.
UserData GetMovieUserData(Movie theMovie) {
  qt::setMoviesError(theMovie ? noErr : invalidMovie);
  return theMovie ? &theMovie->userData : nullptr;
}

UserData GetTrackUserData(Track theTrack) {
  qt::setMoviesError(theTrack ? noErr : invalidTrack);
  return theTrack ? &theTrack->userData : nullptr;
}

OSErr GetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index) {
  if (!theUserData || !data || size < 0 || index < 0) return qt::setMoviesError(paramErr);
  const UserDataItem* item = findItem(*theUserData, udType, index);
  if (!item) return qt::setMoviesError(userDataItemNotFound);
  // A size smaller than the item copies its first bytes; a larger one fails with nothing copied.
  if (item->data.size() < size_t(size)) return qt::setMoviesError(paramErr);
  // An empty item's data() may be null, which memcpy must not be given even for 0 bytes.
  if (size > 0) std::memcpy(data, item->data.data(), size_t(size));
  return qt::setMoviesError(noErr);
}

short CountUserDataType(UserData theUserData, OSType udType) {
  qt::setMoviesError(theUserData ? noErr : paramErr);
  if (!theUserData) return 0;
  const auto count = std::count_if(theUserData->items.begin(), theUserData->items.end(),
                                   [udType](const UserDataItem& item) { return item.type == udType; });
  // Clamped before narrowing, so 40000 items report 32767 rather than a negative count.
  return short(std::min<std::ptrdiff_t>(count, std::numeric_limits<short>::max()));
}
