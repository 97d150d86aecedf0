// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/core/gestalt.h"

#include "quicktime/core/qtml.h"
#include "quicktime/core/result_codes.h"

namespace {

// QuickTime 7.7.9, the last release for Windows, in QuickTime's version format:
// the version 7.7.9 in binary-coded decimal in the upper 16 bits (0x0779), then
// the release stage (0x80, final) and the pre-release revision (0).
constexpr int32_t kQuickTimeVersion = 0x07798000;

}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
  if (!response) return paramErr;
  if (selector != gestaltQuickTimeVersion || qt::qtmlStartCount() == 0) return gestaltUndefSelectorErr;
  *response = kQuickTimeVersion;
  return noErr;
}
