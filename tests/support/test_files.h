// SPDX-License-Identifier: LGPL-2.1-or-later
// Where tests find their movies, and small helpers to make files for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

// A movie that make_test_movies.sh made, by file name.
std::string movie(const std::string& name);
// A file of the public sample corpus; empty when the corpus is absent.
std::string corpus(const std::string& name);

std::vector<uint8_t> readAll(const std::string& path);

// A fresh, empty folder for one test program's own files; removed at exit.
std::string scratchDirectory();
std::string writeScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Files this process holds open; -1 where the system does not say.
int openFileCount();

}  // namespace testfiles
