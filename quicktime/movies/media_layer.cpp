// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/media_layer.h"

#include <mutex>

#include "quicktime/core/result_codes.h"
#include "quicktime/image/image_compression.h"

namespace {

// Counts how often the process has entered the Movie Toolbox, with this lock guarding the count.
// Entering needs a started media layer, and leaving for the last time releases the image
// compressors.
std::mutex enterLock;
int enterCount = 0;

}  // namespace

OSErr EnterMovies() {
  std::lock_guard<std::mutex> guard(enterLock);
  if (qt::mediaLayerFaults().failEnterMovies || qt::qtmlStartCount() == 0) return movieToolboxUninitialized;
  ++enterCount;
  return noErr;
}

void ExitMovies() {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(enterLock);
    if (enterCount > 0) --enterCount;
    // Also true when the count was already zero, so an unmatched exit releases again.
    last = enterCount == 0;
  }
  // What the toolbox's calls keep between movies goes with the last of them.
  if (last) qt::releaseImageCompressors();
}

namespace qt {

MediaLayerCounts mediaLayerCounts() {
  std::lock_guard<std::mutex> guard(enterLock);
  return {qtmlStartCount(), enterCount};
}

bool moviesEntered() {
  std::lock_guard<std::mutex> guard(enterLock);
  return enterCount > 0;
}

}  // namespace qt
