// SPDX-License-Identifier: LGPL-2.1-or-later
#include "writer/track_writer.h"

#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"

int32_t TrackWriter::insertEditedMedia(Track track, Media media) {
  lastError = EndMediaEdits(media);
  if (lastError != noErr) {
    qt::printDiagnostic("EndMediaEdits error");
    return -1;
  }
  // The media goes in from its own time 0 at track time 0 and at normal rate, so each sample keeps
  // the duration it was added with.
  lastError = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), kFixedOne);
  if (lastError != noErr) {
    qt::printDiagnostic("InsertMediaIntoTrack error");
    return -1;
  }
  return 0;
}
