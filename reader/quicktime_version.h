// SPDX-License-Identifier: LGPL-2.1-or-later
// What the installed QuickTime says of its version.
#pragma once

#include <cstdint>

// Each asks Gestalt afresh. The version value is QuickTime's own, 0 when
// nothing answers; the thresholds compare its upper 16 bits.
bool quickTimeInstalled();
uint32_t quickTimeVersion();
bool quickTimeAtLeast0209();
bool quickTimeAtLeast0300();
bool versionAtLeast(uint32_t version, uint16_t minimum);
