// SPDX-License-Identifier: LGPL-2.1-or-later
// The start-up that opening or creating a movie begins with, for the reader
// and the writer alike: the media layer, then the Movie Toolbox, each failure
// with its line on the host's standard output. It records what it started,
// so that its end undoes exactly that.
#pragma once

#include "quicktime/core/mac_types.h"

namespace qt {

class MediaLayerStart {
 public:
  // InitializeQTML(0), then EnterMovies(): noErr, or the failing call's code
  // after its line ("QuickTime is not installed on this computer. Exiting.\n",
  // "Could not initialize QuickTime. Exiting.\n"). A failed EnterMovies leaves
  // the media layer started until end().
  OSErr start();
  // Exits the Movie Toolbox and ends the media layer's start, each only if
  // start made it; then nothing is started.
  void end();
  bool qtmlStarted() const { return qtmlStarted_; }
  bool moviesEntered() const { return moviesEntered_; }

 private:
  bool qtmlStarted_ = false;
  bool moviesEntered_ = false;
};

}  // namespace qt
