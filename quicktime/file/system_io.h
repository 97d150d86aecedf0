// SPDX-License-Identifier: LGPL-2.1-or-later
// The system calls under the file classes: result codes, opening and closing,
// and whole reads and writes at an offset. `descriptor` is a file descriptor,
// or a HANDLE on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/core/mac_types.h"

namespace qt {

// errno on POSIX systems, GetLastError() on Windows: fnfErr, permErr,
// notAFileErr, dskFulErr or, for anything else, ioErr.
OSErr errorFromSystem(uint32_t code);

// An existing file to read, or to read and write; or a file created (an
// existing one emptied) to write and read back.
enum class FileOpening { read, readWrite, create };

// What openRegularFile gives when it opens nothing.
inline constexpr intptr_t kNoFile = -1;

// Opens `path` and checks that what it opened is a regular file, since the
// path may have been replaced after the caller looked at it: the descriptor,
// with the file's length in `size`; or kNoFile, with `error` set to the
// system's error or notAFileErr.
[[nodiscard]] intptr_t openRegularFile(const char* path, FileOpening how, uint64_t& size, OSErr& error);
// Closes a descriptor that openRegularFile gave: noErr, or the system's error.
OSErr closeFile(intptr_t descriptor);

// Reads exactly `count` bytes at `offset`; false when they are not all there.
[[nodiscard]] bool readFileAt(intptr_t descriptor, uint64_t offset, void* destination, size_t count);
// Writes all `count` bytes at `offset`: noErr, dskFulErr when the disk or the
// process's file size limit is full, or the system's error.
[[nodiscard]] OSErr writeFileAt(intptr_t descriptor, uint64_t offset, const void* data, size_t count);
// Cuts the file to `size` bytes: noErr, or the system's error.
[[nodiscard]] OSErr truncateFile(intptr_t descriptor, uint64_t size);

}  // namespace qt
