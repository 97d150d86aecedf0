// SPDX-License-Identifier: LGPL-2.1-or-later
// What the video and the sound track writers share: the movie writer's
// result code and byte count, which their calls set and grow, and the end of
// their media. A track writer owns what its start makes, so it is not copied.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/movies/movies.h"

class TrackWriter {
 public:
  TrackWriter(OSErr& lastError, int64_t& sampleBytesAdded) : lastError(lastError), sampleBytesAdded(sampleBytesAdded) {}
  TrackWriter(const TrackWriter&) = delete;
  TrackWriter& operator=(const TrackWriter&) = delete;

 protected:
  ~TrackWriter() = default;

  // Counts the bytes of a sample added to the media into the movie's total.
  void addSampleBytes(long bytes) {
    if (bytes > 0) sampleBytesAdded += bytes;
  }
  // Ends the media's edits and puts the whole media into its track: 0, or -1
  // with the failed step's message.
  [[nodiscard]] int32_t insertEditedMedia(Track track, Media media);

  OSErr& lastError;

 private:
  int64_t& sampleBytesAdded;
};
