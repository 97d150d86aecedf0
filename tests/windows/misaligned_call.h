// SPDX-License-Identifier: LGPL-2.1-or-later
// Calls into the plug-in the way a 32-bit Windows host built by another
// compiler may: with the stack aligned to 4 bytes only. GCC's own calls keep
// it aligned to 16, and so do wine's, so without this no test would see what
// such a host does to the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(_WIN32) && defined(__i386__)

// Calls `function` (cdecl, `count` 32-bit arguments, a 32-bit result) with the
// stack pointer 4 bytes off 16-byte alignment at the call.
extern "C" uint32_t callMisaligned(const void* function, const uint32_t* arguments, size_t count);

template <class Value>
uint32_t stackWord(Value value) {
  if constexpr (std::is_pointer_v<Value>)
    return uint32_t(reinterpret_cast<uintptr_t>(value));
  else
    return uint32_t(value);
}

template <class Result, class... Parameters, class... Arguments>
Result callExport(Result (*function)(Parameters...), Arguments... arguments) {
  static_assert(sizeof(Result) == 4 && ((sizeof(Parameters) == 4) && ...));
  const std::array<uint32_t, sizeof...(Parameters)> words = {stackWord(Parameters(arguments))...};
  return Result(callMisaligned(reinterpret_cast<const void*>(function), words.data(), words.size()));
}

#else

template <class Result, class... Parameters, class... Arguments>
Result callExport(Result (*function)(Parameters...), Arguments... arguments) {
  return function(arguments...);
}

#endif
