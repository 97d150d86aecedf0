// SPDX-License-Identifier: LGPL-2.1-or-later
// A movie opened by its own MovieReader for the length of a test.
#pragma once

#include <string>

#include "reader/movie_reader.h"

class OpenMovie {
 public:
  explicit OpenMovie(const std::string& path) : opened_(reader_.openMovie(path.c_str()) == 0) {}
  ~OpenMovie() { reader_.closeMovie(); }
  OpenMovie(const OpenMovie&) = delete;
  OpenMovie& operator=(const OpenMovie&) = delete;

  bool opened() const { return opened_; }
  MovieReader& reader() { return reader_; }
  Movie movie() const { return reader_.openedMovie(); }
  // Tracks and their media are numbered from 1.
  Track track(size_t number) const { return reader_.movieTracks().at(number - 1); }
  Media media(size_t number) const { return reader_.movieMedia().at(number - 1); }

 private:
  MovieReader reader_;
  bool opened_;
};
