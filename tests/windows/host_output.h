// SPDX-License-Identifier: LGPL-2.1-or-later
// The small host's own output, written past the C runtime's buffer.
#pragma once

#include <string>

// Writes `text` at once: the way a host's own output reaches the file when the
// host does not share the library's C runtime.
void writeUnbuffered(const std::string& text);
