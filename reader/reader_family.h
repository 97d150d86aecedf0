// SPDX-License-Identifier: LGPL-2.1-or-later
// A reader family's state: its reader and, beside it, the clocks of its decode passes.
#pragma once

#include "reader/decode_schedule.h"
#include "reader/movie_reader.h"

struct ReaderFamily {
  MovieReader reader;
  DecodeSchedule schedule;
};
