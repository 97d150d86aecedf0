// SPDX-License-Identifier: LGPL-2.1-or-later
// Whether a standard stream is a terminal: progress is drawn there, and a
// question asked only where someone can answer it.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <io.h>
inline bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }
#else
#include <unistd.h>
inline bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
#endif
