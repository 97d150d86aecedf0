// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/quicktime_version.h"

#include "quicktime/core/gestalt.h"
#include "quicktime/core/result_codes.h"

// Both threshold checks pass the Gestalt answer through versionAtLeast, and a failed query becomes
// 0, which is below either minimum.
bool quickTimeInstalled() {
  int32_t answer = 0;
  return Gestalt(gestaltQuickTimeVersion, &answer) == noErr;
}

uint32_t quickTimeVersion() {
  int32_t answer = 0;
  return Gestalt(gestaltQuickTimeVersion, &answer) == noErr ? uint32_t(answer) : 0;
}

// The shift drops the low half: 0x02FF8000 gives 0x02FF, below 0x0300.
bool versionAtLeast(uint32_t version, uint16_t minimum) { return uint16_t(version >> 16) >= minimum; }

bool quickTimeAtLeast0209() { return versionAtLeast(quickTimeVersion(), 0x0209); }

bool quickTimeAtLeast0300() { return versionAtLeast(quickTimeVersion(), 0x0300); }
