# SPDX-License-Identifier: LGPL-2.1-or-later
# Read after CMake's Windows-GNU platform file, which would have find_library
# prefer import libraries (.dll.a): the mingw builds link static libraries only.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
