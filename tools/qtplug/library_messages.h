// SPDX-License-Identifier: LGPL-2.1-or-later
// The library prints its diagnostics on standard output, which is qtplug's
// own (JSON, checksums, Y4M): while a LibraryMessages lives, what is printed
// there is caught, and at its end it goes to standard error instead, each
// line after the name of the file it is about.
#pragma once

#include <cstdio>
#include <string>

class LibraryMessages {
 public:
  explicit LibraryMessages(std::string file);
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

 private:
  std::string file_;
  std::FILE* caught_ = nullptr;  // a temporary file; null: the lines go to standard error as they come
  int saved_ = -1;               // standard output while it is redirected
};
