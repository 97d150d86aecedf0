// SPDX-License-Identifier: LGPL-2.1-or-later
// How many threads libavcodec may use for one codec session.
#pragma once

namespace qt::codecs {

// 0 lets libavcodec take as many threads as the machine has; the environment
// variable QTPLUGIN_THREADS overrides it (1 decodes on the caller's thread only).
int codecThreadCount();

// How many threads a picture conversion beside the decoder may use: the
// same override, else one a core, up to 16.
int conversionThreadCount();

}  // namespace qt::codecs
