// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/codec_threads.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/cpu.h>
}

namespace qt::codecs {

int codecThreadCount() {
  const char* text = std::getenv("QTPLUGIN_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long count = std::strtol(text, &end, 10);
  // Anything that is not a sensible count leaves the choice to libavcodec.
  if (*end != '\0' || count < 1 || count > 64) return 0;
  return int(count);
}

int conversionThreadCount() {
  const int count = codecThreadCount();
  return count > 0 ? count : std::min(16, std::max(1, av_cpu_count()));
}

}  // namespace qt::codecs
