// SPDX-License-Identifier: LGPL-2.1-or-later
// The Gestalt Manager: what the system and the installed QuickTime say about themselves.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"

constexpr OSType gestaltQuickTimeVersion = 0x7174696D;  // 'qtim'

// The value of `selector` in *response: noErr, or gestaltUndefSelectorErr for
// a selector that nothing has installed (paramErr without `response`).
// 'qtim' is installed while the media layer is started, as QuickTime's media
// layer installs it on Windows.
OSErr Gestalt(OSType selector, int32_t* response);
