// The system calls under the file classes: result codes, and whole reads and
// writes at an offset. `descriptor` is a file descriptor, or a HANDLE on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/core/mac_types.h"

namespace qt {

// errno on POSIX systems, GetLastError() on Windows: fnfErr, permErr,
// notAFileErr, dskFulErr or, for anything else, ioErr.
OSErr errorFromSystem(uint32_t code);

// Reads exactly `count` bytes at `offset`; false when they are not all there.
[[nodiscard]] bool readFileAt(intptr_t descriptor, uint64_t offset, void* destination, size_t count);
// Writes all `count` bytes at `offset`: noErr, dskFulErr when the disk or the
// process's file size limit is full, or the system's error.
[[nodiscard]] OSErr writeFileAt(intptr_t descriptor, uint64_t offset, const void* data, size_t count);

}  // namespace qt
