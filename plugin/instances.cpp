// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin/instances.h"

// Defined in this order in one file, so that static initialisation constructs
// the decoder's family, then the player's, then the encoder, and destroys them in reverse.
ReaderFamily decoderFamily;
ReaderFamily playerFamily;
MovieWriter encoderWriter;
