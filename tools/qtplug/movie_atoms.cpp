// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/movie_atoms.h"

#include <fstream>
#include <optional>

namespace {

// Walks the nested atoms of a QuickTime file to find its movie and each track's handler and sample
// format. atomsIn() lists one byte range, child() picks an atom by type inside a parent, and
// trackFormats() descends this way from moov to stsd. A file that cannot be opened counts as zero
// bytes long and so yields no atoms. The limit below holds for each listing, not for the whole
// file.
constexpr int kMostAtoms = 100000;

uint64_t big(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

struct Atom {
  std::string type;
  uint64_t payload;  // where its contents start
  // One past the atom's last byte, where its next sibling would start.
  uint64_t end;
};

// The atoms between `from` and `to`, in order; stops at the first malformed one.
std::vector<Atom> atomsIn(std::ifstream& file, uint64_t from, uint64_t to) {
  std::vector<Atom> atoms;
  for (uint64_t at = from; at + 8 <= to && atoms.size() < size_t(kMostAtoms);) {
    unsigned char header[16];
    if (!file.seekg(std::streamoff(at)).read(reinterpret_cast<char*>(header), 8)) break;
    uint64_t size = big(header, 4), headerBytes = 8;
    // A size of 1 means that the real size follows the type as 64 bits, which makes the header 16
    // bytes long.
    if (size == 1) {
      if (!file.read(reinterpret_cast<char*>(header + 8), 8)) break;
      size = big(header + 8, 8);
      headerBytes = 16;
    } else if (size == 0) {
      // A size of 0 means that the atom runs to the end of the enclosing range.
      size = to - at;
    }
    // The size includes the header, so a smaller one is malformed and could stall the loop.
    // Comparing with to - at avoids the overflow that at + size could have with a huge 64-bit
    // size.
    if (size < headerBytes || size > to - at) break;
    atoms.push_back({std::string(reinterpret_cast<char*>(header + 4), 4), at + headerBytes, at + size});
    at += size;
  }
  return atoms;
}

std::optional<Atom> child(std::ifstream& file, const Atom& parent, const char* type) {
  for (const Atom& atom : atomsIn(file, parent.payload, parent.end))
    if (atom.type == type) return atom;
  return std::nullopt;
}

// Four characters at `offset` into an atom's contents; empty when it is shorter.
std::string codeAt(std::ifstream& file, const std::optional<Atom>& atom, uint64_t offset) {
  char code[4];
  if (!atom || atom->payload + offset + 4 > atom->end ||
      !file.seekg(std::streamoff(atom->payload + offset)).read(code, 4))
    return "";
  return std::string(code, 4);
}

uint64_t fileSize(std::ifstream& file) {
  const auto end = file.seekg(0, std::ios::end).tellg();
  return end > 0 ? uint64_t(end) : 0;
}

}  // namespace

bool hasMovieAtom(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  for (const Atom& atom : atomsIn(file, 0, fileSize(file)))
    if (atom.type == "moov") return true;
  return false;
}

std::vector<TrackFormat> trackFormats(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<TrackFormat> tracks;
  for (const Atom& top : atomsIn(file, 0, fileSize(file))) {
    if (top.type != "moov") continue;
    for (const Atom& trak : atomsIn(file, top.payload, top.end)) {
      if (trak.type != "trak") continue;
      // A missing level passes an empty optional down the chain, so the track is still listed,
      // with empty codes, and later tracks keep their numbers.
      const std::optional<Atom> mdia = child(file, trak, "mdia");
      const std::optional<Atom> hdlr = mdia ? child(file, *mdia, "hdlr") : std::nullopt;
      const std::optional<Atom> minf = mdia ? child(file, *mdia, "minf") : std::nullopt;
      const std::optional<Atom> stbl = minf ? child(file, *minf, "stbl") : std::nullopt;
      const std::optional<Atom> stsd = stbl ? child(file, *stbl, "stsd") : std::nullopt;
      // 'hdlr': version and flags, component type, then the handler; 'stsd':
      // version and flags, the entry count, then the first entry's size and format.
      tracks.push_back({int(tracks.size()) + 1, codeAt(file, hdlr, 8), codeAt(file, stsd, 12)});
    }
    // Only the first moov is read.
    break;
  }
  return tracks;
}
