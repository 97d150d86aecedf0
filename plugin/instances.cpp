#include "plugin/instances.h"

// Defined in this order in one file, so that static initialisation constructs
// the decoder, then the player, then the encoder, and destroys them in reverse.
ReaderFamily decoderFamily;
ReaderFamily playerFamily;
EncoderFamily encoderFamily;
