// SPDX-License-Identifier: LGPL-2.1-or-later
#include "plugin/instances.h"

// Defined in this order in one file, so that static initialisation constructs
// the decoder, then the player, then the encoder, and destroys them in reverse.
MovieReader decoderReader;
MovieReader playerReader;
MovieWriter encoderWriter;
