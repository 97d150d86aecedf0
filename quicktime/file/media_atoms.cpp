// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/file/media_atoms.h"

#include <algorithm>

#include "quicktime/file/atom_buffer.h"

namespace {

// Each readWrite names an atom's fields once, in file order, and the buffer's direction decides
// whether that chain parses or serialises, so reordering calls changes the file layout. Containers
// hand their members on to child calls, which takes one call on MediaAtom down to the sample
// table. The chains stop at the first call that fails.
constexpr size_t kMaxHandlerName = 255;

// QuickTime stores the name length-prefixed, MP4 as a C string, and either may
// leave it out. A count byte is taken as one only when nothing but zeros follows
// the counted text, which a printable C string can never satisfy.
std::string decodeHandlerName(const std::vector<uint8_t>& raw) {
  if (raw.empty())
    return {};
  // The bytes 03 61 62 63 give a count of 3 with nothing after the text, so the name is "abc"; in
  // 61 62 63 00 the count would be 97, past the end, so the bytes are read as a C string.
  const size_t count = raw[0];
  const auto counted = raw.begin() + 1;
  // The size test must come first: it keeps counted + count within the vector.
  if (count < raw.size() && std::all_of(counted + count, raw.end(), [](uint8_t b) { return b == 0; }))
    return std::string(counted, counted + count);
  // Without a terminating zero, find returns the end and all the bytes become the name.
  return std::string(raw.begin(), std::find(raw.begin(), raw.end(), 0));
}

}  // namespace

bool MediaHeaderAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && version <= 1);
  const bool wide = version == 1;
  return buf.u32or64(wide, creationTime) && buf.u32or64(wide, modificationTime) && buf.u32(timeScale) &&
         buf.u32or64(wide, duration) && buf.u16(language) && buf.u16(quality);
}

bool HandlerAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags) && buf.u32(componentType) && buf.u32(componentSubtype) &&
         buf.u32(manufacturer) && buf.u32(componentFlags) && buf.u32(componentFlagsMask));
  std::vector<uint8_t> raw;
  if (buf.reading()) {
    RCHECK(buf.rest(raw));
    name = decodeHandlerName(raw);
    return true;
  }
  // The count is a single byte, so a longer name is cut to 255 bytes in the file while the member
  // keeps its full text.
  const size_t count = std::min(name.size(), kMaxHandlerName);
  raw.resize(1 + count);
  raw[0] = uint8_t(count);
  std::copy_n(name.begin(), count, raw.begin() + 1);
  return buf.rest(raw);
}

bool VideoMediaHeaderAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.u16(graphicsMode) && buf.array(opcolor);
}

bool SoundMediaHeaderAtom::readWrite(AtomBuffer& buf) {
  return buf.fullHeader(version, flags) && buf.s16(balance) && buf.reserved(2);
}

bool DataReferenceAtom::readWrite(AtomBuffer& buf) {
  RCHECK(buf.fullHeader(version, flags));
  // 12 bytes is the smallest entry: an 8-byte atom header, then version and flags, with no data.
  return buf.table(entries, 12, [&](DataReferenceEntry& e) {
    return buf.sequentialChild(e.type, [&](AtomBuffer& body) {
      return body.fullHeader(e.version, e.flags) && body.rest(e.data);
    });
  });
}

bool DataInformationAtom::readWrite(AtomBuffer& buf) { return buf.defaultedChild(dataReference); }

bool MediaInformationAtom::readWrite(AtomBuffer& buf) {
  return buf.optionalChild(videoHeader) && buf.optionalChild(soundHeader) && buf.optionalChild(dataHandler) &&
         buf.optionalChild(dataInformation) && buf.defaultedChild(sampleTable);
}

bool MediaAtom::readWrite(AtomBuffer& buf) {
  return buf.child(header) && buf.optionalChild(handler) && buf.optionalChild(information);
}
