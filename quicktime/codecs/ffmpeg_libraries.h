// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's libraries as the codecs load them: on first use, so that a process
// whose movies need none of them (JPEG through libjpeg-turbo, PCM sound) never
// maps them and the hundred libraries they bring. Each codec session asks for
// the libraries it calls before it calls them, and fails cleanly without.
#pragma once

namespace qt::codecs {

enum class FfmpegLibrary { avutil, avcodec, swscale, swresample };

// Loads the library (once for the process; threads may ask together) and
// tells whether it is there. When it cannot be loaded, one line on standard
// error names it and the loader's reason, and every later call says false.
#ifdef QTPLUGIN_FFMPEG_ON_FIRST_USE
[[nodiscard]] bool loadFfmpeg(FfmpegLibrary library);
#else
// Linked in directly: always there.
[[nodiscard]] inline bool loadFfmpeg(FfmpegLibrary) { return true; }
#endif

}  // namespace qt::codecs
