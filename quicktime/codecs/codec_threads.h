// How many threads libavcodec may use for one codec session.
#pragma once

namespace qt::codecs {

// 0 lets libavcodec take as many threads as the machine has; the environment
// variable QTPLUGIN_THREADS overrides it (1 decodes on the caller's thread only).
int codecThreadCount();

}  // namespace qt::codecs
