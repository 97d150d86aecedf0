// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/codec_threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#ifdef __linux__
#include <sched.h>
#else
extern "C" {
#include <libavutil/cpu.h>
}
#endif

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

namespace {

// The cores this process may run on, as libavcodec counts them for its own
// threads; on Linux without asking FFmpeg, which every open would then load.
int usableCores() {
#ifdef __linux__
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  return int(std::thread::hardware_concurrency());
#else
  return av_cpu_count();
#endif
}

}  // namespace

int conversionThreadCount() {
  const int count = codecThreadCount();
  return count > 0 ? count : std::min(16, std::max(1, usableCores()));
}

}  // namespace qt::codecs
