// SPDX-License-Identifier: LGPL-2.1-or-later
// The names of sound data formats, as the attribute query reports them.
#pragma once

#include "quicktime/core/mac_types.h"
#include "reader/attribute_records.h"

// Clears `out` and writes the name of `format` into it with its NUL;
// "Unknown codec" for a format the table does not know.
void audioFormatName(char (&out)[kTrackNameSize], FourCharCode format);
