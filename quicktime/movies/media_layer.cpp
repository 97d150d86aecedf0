#include "quicktime/movies/media_layer.h"

#include <mutex>

#include "quicktime/core/result_codes.h"

namespace {

std::mutex countLock;
qt::MediaLayerCounts counts;
qt::MediaLayerFaults faults;

// The error a failed InitializeQTML reports on a machine without the media layer.
constexpr OSErr kQtmlUnavailable = qtmlUninitialized;

}  // namespace

OSErr InitializeQTML(long /*flags*/) {
  std::lock_guard<std::mutex> guard(countLock);
  if (faults.failInitialize) return kQtmlUnavailable;
  ++counts.qtml;
  return noErr;
}

void TerminateQTML() {
  std::lock_guard<std::mutex> guard(countLock);
  if (counts.qtml > 0) --counts.qtml;
}

OSErr EnterMovies() {
  std::lock_guard<std::mutex> guard(countLock);
  if (faults.failEnterMovies || counts.qtml == 0) return movieToolboxUninitialized;
  ++counts.movies;
  return noErr;
}

void ExitMovies() {
  std::lock_guard<std::mutex> guard(countLock);
  if (counts.movies > 0) --counts.movies;
}

namespace qt {

MediaLayerCounts mediaLayerCounts() {
  std::lock_guard<std::mutex> guard(countLock);
  return counts;
}

void setMediaLayerFaultsForTesting(MediaLayerFaults newFaults) {
  std::lock_guard<std::mutex> guard(countLock);
  faults = newFaults;
}

bool moviesEntered() {
  std::lock_guard<std::mutex> guard(countLock);
  return counts.movies > 0;
}

}  // namespace qt
