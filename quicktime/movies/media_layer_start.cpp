// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/movies/media_layer_start.h"

#include "quicktime/core/console.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/media_layer.h"

namespace qt {

// Starts the two layers in the order they depend on, as EnterMovies fails without a started media
// layer, and ends them in reverse. A flag set after each success tells the end what to undo, so
// repeating it does nothing.
OSErr MediaLayerStart::start() {
  OSErr error = InitializeQTML(0);
  if (error != noErr) {
    printDiagnostic("QuickTime is not installed on this computer. Exiting.\n");
    return error;
  }
  qtmlStarted_ = true;
  error = EnterMovies();
  if (error != noErr) {
    printDiagnostic("Could not initialize QuickTime. Exiting.\n");
    return error;
  }
  moviesEntered_ = true;
  return noErr;
}

void MediaLayerStart::end() {
  if (moviesEntered_) ExitMovies();
  if (qtmlStarted_) TerminateQTML();
  moviesEntered_ = qtmlStarted_ = false;
}

}  // namespace qt
