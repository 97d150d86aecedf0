// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/library_messages.h"

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

LibraryMessages::LibraryMessages(std::string file) : file_(std::move(file)) {
  std::fflush(stdout);
  saved_ = dup(fileno(stdout));
  // Without a saved copy nothing could be restored, so standard output is left as it is and the
  // destructor does nothing.
  if (saved_ < 0) return;
  caught_ = std::tmpfile();
  dup2(caught_ ? fileno(caught_) : fileno(stderr), fileno(stdout));
}

LibraryMessages::~LibraryMessages() {
  if (saved_ < 0) return;
  // Text still buffered must go to the temporary file before the descriptor is restored.
  std::fflush(stdout);
  dup2(saved_, fileno(stdout));
  close(saved_);
  if (!caught_) return;
  std::rewind(caught_);
  // Some of the library's texts end without a line feed, some with a space before it.
  std::string line;
  // A last line without a line feed gets one more round at the end of the file, where it is
  // printed before the loop breaks.
  for (int c; (c = std::fgetc(caught_)) != EOF || !line.empty();) {
    if (c != EOF && c != '\n') {
      line.push_back(char(c));
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) std::fprintf(stderr, "%s: %s\n", file_.c_str(), line.c_str());
    line.clear();
    if (c == EOF) break;
  }
  std::fclose(caught_);
}
