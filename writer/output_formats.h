// SPDX-License-Identifier: LGPL-2.1-or-later
// The host's codec numbers and the four-character codes they stand for.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

// The video code of `codecId`; 'y420' for -1 or a number not in the table.
OSType videoOutputFormat(int32_t codecId);
// 'NONE' for -1; the audio code of `codecId`; 'QDM2' for a number not in the table.
OSType audioOutputFormat(int32_t codecId);
// Non-zero when the numbers given (-1: none) are in their tables: the code of
// the one given, or the AND of both codes.
uint32_t checkOutputFormats(int32_t audioCodecId, int32_t videoCodecId);

// The table entry of a number; 0 when it has none.
OSType videoTableCode(int32_t codecId);
OSType audioTableCode(int32_t codecId);
