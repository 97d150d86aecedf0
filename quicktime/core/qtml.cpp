// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/qtml.h"

#include <mutex>

#include "quicktime/core/result_codes.h"

namespace {

std::mutex qtmlLock;
int startCount = 0;
qt::MediaLayerFaults faults;

// The error a failed InitializeQTML reports on a machine without the media layer.
constexpr OSErr kQtmlUnavailable = qtmlUninitialized;

}  // namespace

OSErr InitializeQTML(long /*flags*/) {
  std::lock_guard<std::mutex> guard(qtmlLock);
  // A start refused here is not counted, so pairing it with TerminateQTML would take away another
  // caller's start.
  if (faults.failInitialize) return kQtmlUnavailable;
  ++startCount;
  return noErr;
}

void TerminateQTML() {
  std::lock_guard<std::mutex> guard(qtmlLock);
  if (startCount > 0) --startCount;
}

namespace qt {

int qtmlStartCount() {
  std::lock_guard<std::mutex> guard(qtmlLock);
  return startCount;
}

void setMediaLayerFaultsForTesting(MediaLayerFaults newFaults) {
  std::lock_guard<std::mutex> guard(qtmlLock);
  faults = newFaults;
}

MediaLayerFaults mediaLayerFaults() {
  std::lock_guard<std::mutex> guard(qtmlLock);
  return faults;
}

}  // namespace qt
