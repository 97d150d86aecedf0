// SPDX-License-Identifier: LGPL-2.1-or-later
#include "writer/movie_writer.h"

MovieWriter::MovieWriter() = default;
MovieWriter::~MovieWriter() = default;
