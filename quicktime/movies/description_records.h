// SPDX-License-Identifier: LGPL-2.1-or-later
// The records the toolbox hands out for stored sample descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/core/mac_types.h"
#include "quicktime/file/sample_description.h"

namespace qt {

// The bytes GetMediaSampleDescription puts in its handle for `entry` of a
// media of type `mediaType`: an ImageDescription for 'vide', a SoundDescription
// of the stored version for 'soun' (a version 2 one with its extensions right
// after its 72 bytes), the SampleDescription fields for other media; then the
// stored bytes that follow the fixed fields. badImageDescription or
// invalidSampleDescription when the entry is too short for its kind,
// memFullErr when the record would not fit a description's 32-bit size.
[[nodiscard]] OSErr descriptionRecord(FourCharCode mediaType, const SampleDescriptionEntry& entry,
                                      std::vector<uint8_t>& record);

// The reverse: the stored entry for a record of that form, as a writer hands
// it to AddMediaSample. The record's size field must cover its fixed fields and
// lie within `size`; what follows the fixed fields up to it is kept as the
// entry's colour table and extension atoms. badImageDescription or
// invalidSampleDescription when it does not.
[[nodiscard]] OSErr descriptionEntry(FourCharCode mediaType, const uint8_t* record, size_t size,
                                     SampleDescriptionEntry& entry);

}  // namespace qt
