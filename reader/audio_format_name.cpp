// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/audio_format_name.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "quicktime/core/four_char_code.h"

namespace {

// Turns a sound format code into a readable name by searching a constant table from the front and
// copying the match, or a fallback, into a fixed-size field.
struct FormatName {
  FourCharCode format;
  const char* name;
};

// Three formats are Windows sound format tags after the two characters 'ms'.
constexpr FourCharCode microsoftFormat(uint16_t tag) { return (FourCharCode('m') << 24) | ('s' << 16) | tag; }

// The first match wins, so a code entered twice would show its earlier name. Names past 39
// characters would be cut when copied; the longest here has 33. Tag 0x0055 becomes the code
// 0x6D730055.
constexpr FormatName kNames[] = {
    {fourcc("NONE"), "Not compressed"},
    {fourcc("raw "), "8-bit offset binary"},
    {fourcc("twos"), "16-bit big endian"},
    {fourcc("sowt"), "16-bit little endian"},
    {fourcc("fl32"), "32-bit floating point"},
    {fourcc("fl64"), "64-bit floating point"},
    {fourcc("in24"), "24-bit integer"},
    {fourcc("in32"), "32-bit integer"},
    {fourcc("23ni"), "32-bit little endian integer"},
    {fourcc("MAC3"), "MACE 3:1"},
    {fourcc("MAC6"), "MACE 6:1"},
    {fourcc("cdx4"), "CD/XA 4:1"},
    {fourcc("cdx2"), "CD/XA 2:1"},
    {fourcc("ima4"), "IMA 4:1"},
    {fourcc("ulaw"), "uLaw 2:1"},
    {fourcc("alaw"), "aLaw 2:1"},
    {microsoftFormat(0x0002), "Microsoft ADPCM - ACM code 2"},
    {microsoftFormat(0x0011), "DVI/Intel IMA ADPCM - ACM code 17"},
    {fourcc("dvca"), "DV Audio"},
    {fourcc("QDMC"), "QDesign music"},
    {fourcc("QDM2"), "QDesign2 music"},
    {fourcc("Qclp"), "QUALCOMM PureVoice"},
    {microsoftFormat(0x0055), "MPEG Layer 3, CBR only"},
    {fourcc(".mp3"), "MPEG Layer 3, CBR & VBR"},
};

}  // namespace

void audioFormatName(char (&out)[kTrackNameSize], FourCharCode format) {
  const auto found = std::find_if(std::begin(kNames), std::end(kNames),
                                  [format](const FormatName& entry) { return entry.format == format; });
  // An unlisted code leaves the end iterator, which must not be dereferenced, hence the test
  // first.
  const char* name = found != std::end(kNames) ? found->name : "Unknown codec";
  // The length excludes the NUL, which comes from the field being zeroed first: "MACE 3:1" copies
  // 8 characters.
  fillNameField(out, name, std::strlen(name));
}
