// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/mace_encoder.h"

#include <array>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace qt::codecs {
namespace {

using mace::ChannelState;
using mace::kCodesPerByte;
using mace::kCodeValues;

constexpr int kBeamWidth = MaceEncoder::kBeamWidth;

bool operator==(const ChannelState& a, const ChannelState& b) {
  return a.index == b.index && a.factor == b.factor && a.older == b.older && a.previous == b.previous &&
         a.level == b.level;
}

struct Path {
  ChannelState state;
  int64_t error = 0;  // the sequence's squared error (at 6:1 four times it), from the best one's a byte before
  int64_t rank = 0;   // what the beam keeps it by: its error, at 6:1 with a guess at the next byte's
};

// The best kBeamWidth sequences one byte longer, by rank, the best first.
class Beam {
 public:
  int size() const { return count_; }
  const Path& operator[](int i) const { return kept_[size_t(i)]; }
  uint8_t parent(int i) const { return parents_[size_t(i)]; }
  uint8_t byte(int i) const { return bytes_[size_t(i)]; }

  // What a rank must stay under to be kept.
  int64_t bound() const { return count_ < kBeamWidth ? std::numeric_limits<int64_t>::max() : kept_[count_ - 1].rank; }

  // `path`, the sequence `parent` of the beam before with `byte` added.
  void offer(const Path& path, uint8_t parent, uint8_t byte) {
    if (path.rank >= bound()) return;
    // Two sequences that leave the decoder in the same state play the same
    // from here on: only the better one stays.
    int at = count_ < kBeamWidth ? count_ : count_ - 1;
    for (int i = 0; i < count_; ++i)
      if (kept_[size_t(i)].state == path.state) {
        if (kept_[size_t(i)].rank <= path.rank) return;
        at = i;
        break;
      }
    if (at == count_) ++count_;
    for (; at > 0 && kept_[size_t(at - 1)].rank > path.rank; --at) {
      kept_[size_t(at)] = kept_[size_t(at - 1)];
      parents_[size_t(at)] = parents_[size_t(at - 1)];
      bytes_[size_t(at)] = bytes_[size_t(at - 1)];
    }
    kept_[size_t(at)] = path;
    parents_[size_t(at)] = parent;
    bytes_[size_t(at)] = byte;
  }

  void clear() { count_ = 0; }

  // Takes the best's error from every sequence's error and rank: only their
  // differences count, and the sums stay small however long the call.
  void rebase() {
    const int64_t base = count_ > 0 ? kept_[0].error : 0;
    for (int i = 0; i < count_; ++i) kept_[size_t(i)].error -= base, kept_[size_t(i)].rank -= base;
  }

 private:
  std::array<Path, kBeamWidth> kept_;
  std::array<uint8_t, kBeamWidth> parents_{}, bytes_{};
  int count_ = 0;
};

// Each code's signed difference at each step size, as mace::difference gives
// it: a table, so that a sequence's codes are weighed side by side.
struct Differences {
  int16_t wide[128][8];
  int16_t narrow[128][4];
  Differences() {
    for (int row = 0; row < 128; ++row)
      for (unsigned code = 0; code < 8; ++code) {
        ChannelState s;
        s.index = int16_t(row << 4);
        wide[row][code] = mace::difference(s, code, 0);
        s.index = int16_t(row << 4);
        if (code < 4) narrow[row][code] = mace::difference(s, code, 1);
      }
  }
};

const Differences& differences() {
  static const Differences d;
  return d;
}

// A miss of up to 65535 squared, exact in 32 bits unsigned.
uint32_t squared(int miss) { return uint32_t(miss) * uint32_t(miss); }

// Each code's squared error after `s` (`count` codes of `values`), and what
// the beam ranks it by: what decodeThreeToOne and decodeSixToOne play, in
// loops the compiler can run side by side.
template <MaceEncoder::Ratio ratio, unsigned kCount>
void weigh(const ChannelState& s, const int16_t* values, const int16_t* target, size_t stride, const int* following,
           int64_t (&errors)[8], int64_t (&ranks)[8]) {
  if constexpr (ratio == MaceEncoder::Ratio::threeToOne) {
    uint32_t misses[kCount];
    for (unsigned c = 0; c < kCount; ++c) misses[c] = squared(mace::played(mace::saturate(values[c] + s.level)) - target[0]);
    for (unsigned c = 0; c < kCount; ++c) ranks[c] = errors[c] = misses[c];
  } else {
    // 6:1 plays a code's half-rate sample mostly in the next code's two
    // samples: what they would be were the next half-rate sample this one
    // again is a guess at what the choice costs there against the
    // `following` two samples (none: no guess), weighed at a quarter. The
    // errors count in quarters, so that the guess loses no small miss to
    // rounding (a miss of 1 in silence would be played).
    uint32_t first[kCount], second[kCount], guess[kCount] = {};
    for (unsigned c = 0; c < kCount; ++c) {
      const int current = mace::saturate(values[c] + s.level) >> 1;
      const int bend = (s.older - current) >> 2;
      first[c] = squared(mace::played(s.previous + s.older - bend) - target[0]);
      second[c] = squared(mace::played(s.previous + current + bend) - target[stride]);
      const int held = (s.previous - current) >> 2;
      if (following)
        guess[c] = squared(mace::played(current + s.previous - held) - following[0]) +
                   squared(mace::played(2 * current + held) - following[1]);
    }
    for (unsigned c = 0; c < kCount; ++c) {
      errors[c] = 4 * (int64_t(first[c]) + second[c]);
      ranks[c] = errors[c] + guess[c];
    }
  }
}

// Every byte after one sequence, depth first over its three codes: each
// code's values weighed side by side, then followed from the closest on, so
// that the bound tightens early; a branch stops as soon as its error reaches
// what the next beam would refuse (a rank is never under its error).
template <MaceEncoder::Ratio ratio>
struct ByteSearch {
  static constexpr size_t kSamplesPerCode = ratio == MaceEncoder::Ratio::threeToOne ? 1 : 2;
  const int16_t* target;  // the byte's source samples, `stride` apart
  size_t stride;
  // The two samples after the byte, for the guess at 6:1 (where the call
  // ends before them, its last sample held: silence stays silent).
  int following[2];
  uint8_t parent;
  Beam& next;
  unsigned codes[kCodesPerByte] = {};

  uint8_t packed() const {
    // 3:1 keeps the first code in the low bits, 6:1 in the high ones.
    return ratio == MaceEncoder::Ratio::threeToOne ? uint8_t(codes[0] | codes[1] << 3 | codes[2] << 5)
                                                   : uint8_t(codes[0] << 5 | codes[1] << 3 | codes[2]);
  }

  // The state after `code` at `position`.
  static ChannelState after(ChannelState state, unsigned code, int position) {
    int16_t decoded[2];
    if constexpr (ratio == MaceEncoder::Ratio::threeToOne)
      mace::decodeThreeToOne(state, code, position);
    else
      mace::decodeSixToOne(state, code, position, decoded);
    return state;
  }

  template <unsigned kCount>
  void weighAt(int position, const ChannelState& state, const int* followed, int64_t (&errors)[8],
               int64_t (&ranks)[8]) const {
    const Differences& table = differences();
    const int row = (state.index & 0x7F0) >> 4;
    weigh<ratio, kCount>(state, kCount == 4 ? table.narrow[row] : table.wide[row],
                         target + size_t(position) * kSamplesPerCode * stride, stride, followed, errors, ranks);
  }

  void from(int position, const ChannelState& state, int64_t error) {
    int64_t errors[8], ranks[8];
    const unsigned count = kCodeValues[position];
    if (position == 1)
      weighAt<4>(position, state, nullptr, errors, ranks);
    else
      weighAt<8>(position, state, nullptr, errors, ranks);
    for (unsigned code = 0; code < count; ++code) errors[code] += error;
    // Picking the closest each time costs less than a sort: the search mostly
    // stops after the first few.
    for (unsigned n = 0; n < count; ++n) {
      unsigned closest = 0;
      for (unsigned code = 1; code < count; ++code)
        if (errors[code] < errors[closest]) closest = code;
      if (errors[closest] >= next.bound()) break;
      codes[position] = closest;
      if (position + 2 < kCodesPerByte)
        from(position + 1, after(state, closest, position), errors[closest]);
      else
        last(after(state, closest, position), errors[closest]);
      errors[closest] = std::numeric_limits<int64_t>::max();
    }
  }

  // The byte's last code: each one under the bound is offered to the beam.
  void last(const ChannelState& state, int64_t error) {
    constexpr int kLast = kCodesPerByte - 1;
    int64_t errors[8], ranks[8];
    weighAt<8>(kLast, state, following, errors, ranks);
    for (unsigned code = 0; code < kCodeValues[kLast]; ++code) {
      if (error + ranks[code] >= next.bound()) continue;
      codes[kLast] = code;
      next.offer({after(state, code, kLast), error + errors[code], error + ranks[code]}, parent, packed());
    }
  }
};

}  // namespace

template <MaceEncoder::Ratio ratio>
void MaceEncoder::encodeChannel(int channel, const int16_t* frames, uint32_t packets, uint8_t* out) {
  const uint32_t perPacket = channelPacketBytes();
  const size_t count = size_t(packets) * perPacket;
  const size_t framesPerByte = kFramesPerPacket / perPacket;
  const size_t stride = size_t(channels_);
  std::vector<Step>& steps = steps_[channel];
  steps.resize(count);
  Beam beams[2];
  beams[0].offer({states_[channel], 0, 0}, 0, 0);
  for (size_t n = 0; n < count; ++n) {
    const Beam& now = beams[n % 2];
    Beam& next = beams[(n + 1) % 2];
    next.clear();
    const int16_t* target = frames + n * framesPerByte * stride + size_t(channel);
    // The two samples after the byte, or where the call ends before them its last one held.
    const bool more = n + 1 < count;
    const int16_t* after = target + (more ? framesPerByte : framesPerByte - 1) * stride;
    // The closest sequences first (the beam keeps them in order): they set
    // the bound the others must beat.
    for (int p = 0; p < now.size(); ++p) {
      ByteSearch<ratio> search{target, stride, {after[0], after[more ? stride : 0]}, uint8_t(p), next};
      search.from(0, now[p].state, now[p].error);
    }
    next.rebase();
    for (int k = 0; k < next.size(); ++k) {
      steps[n].parents[size_t(k)] = next.parent(k);
      steps[n].bytes[size_t(k)] = next.byte(k);
    }
  }
  // The best sequence, read back from its last byte: by rank, so that at 6:1
  // the next call does not start from a state that cannot follow the sound.
  int best = 0;
  states_[channel] = beams[count % 2][best].state;
  for (size_t n = count; n-- > 0;) {
    const size_t packet = n / perPacket, within = n % perPacket;
    out[(packet * stride + size_t(channel)) * perPacket + within] = steps[n].bytes[size_t(best)];
    best = steps[n].parents[size_t(best)];
  }
}

void MaceEncoder::encodeChannel(int channel, const int16_t* frames, uint32_t packets, uint8_t* out) {
  if (ratio_ == Ratio::threeToOne)
    encodeChannel<Ratio::threeToOne>(channel, frames, packets, out);
  else
    encodeChannel<Ratio::sixToOne>(channel, frames, packets, out);
}

void MaceEncoder::encode(const int16_t* frames, uint32_t packets, uint8_t* out) {
  // A search's only allocation comes before it changes anything: a second
  // thread short of memory leaves its channel to this one, and this one waits
  // for the second before its own lack of memory goes up to the caller.
  bool secondCoded = false;
  std::thread second;
  if (channels_ == 2 && threads_ > 1) {
    try {
      second = std::thread([this, frames, packets, out, &secondCoded] {
        try {
          encodeChannel(1, frames, packets, out);
          secondCoded = true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: this one searches both.
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    encodeChannel(0, frames, packets, out);
  } catch (...) {
    if (second.joinable()) second.join();
    throw;
  }
  if (second.joinable()) second.join();
  if (channels_ == 2 && !secondCoded) encodeChannel(1, frames, packets, out);
}

}  // namespace qt::codecs
