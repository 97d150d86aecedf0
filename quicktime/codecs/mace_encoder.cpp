// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/mace_encoder.h"

#include <array>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace qt::codecs {
namespace {

using mace::ChannelState;
using mace::kCodesPerByte;
using mace::kCodeValues;

constexpr int kBeamWidth = MaceEncoder::kBeamWidth;

// Insertion sort of a few indices by `key`, closest first.
template <typename Index, typename Key>
void sortByKey(Index* items, int count, const Key& key) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && key(items[j]) < key(items[j - 1]); --j) std::swap(items[j], items[j - 1]);
}

bool operator==(const ChannelState& a, const ChannelState& b) {
  return a.index == b.index && a.factor == b.factor && a.older == b.older && a.previous == b.previous &&
         a.level == b.level;
}

struct Candidate {
  ChannelState state;
  int64_t error = 0;  // the squared error of the whole sequence
  int parent = 0;     // the sequence it extends, in the beam before it
  uint8_t byte = 0;
};

// The best kBeamWidth sequences one byte longer, found from the beam's.
class Beam {
 public:
  int size() const { return count_; }
  const Candidate& operator[](int i) const { return kept_[size_t(i)]; }

  // What a new sequence's error must stay under to be kept.
  int64_t bound() const { return count_ < kBeamWidth ? std::numeric_limits<int64_t>::max() : kept_[worst_].error; }

  void offer(const Candidate& c) {
    // Two sequences that leave the decoder in the same state play the same
    // from here on: keep the closer one only.
    for (int i = 0; i < count_; ++i)
      if (kept_[size_t(i)].state == c.state) {
        if (c.error < kept_[size_t(i)].error) kept_[size_t(i)] = c;
        findWorst();
        return;
      }
    if (count_ < kBeamWidth) {
      kept_[size_t(count_++)] = c;
    } else if (c.error < kept_[worst_].error) {
      kept_[worst_] = c;
    }
    findWorst();
  }

  void clear() { count_ = 0, worst_ = 0; }

 private:
  void findWorst() {
    worst_ = 0;
    for (int i = 1; i < count_; ++i)
      if (kept_[size_t(i)].error > kept_[worst_].error) worst_ = size_t(i);
  }

  std::array<Candidate, kBeamWidth> kept_;
  int count_ = 0;
  size_t worst_ = 0;
};

// Every byte after one sequence, depth first over its three codes; a branch
// stops as soon as its error reaches what the next beam would refuse.
struct ByteSearch {
  MaceEncoder::Ratio ratio;
  const int16_t* target;  // the byte's source samples, `stride` apart
  int stride;
  int parent;
  Beam& next;
  unsigned codes[kCodesPerByte] = {};

  int samplesPerCode() const { return ratio == MaceEncoder::Ratio::threeToOne ? 1 : 2; }

  uint8_t packed() const {
    // 3:1 keeps the first code in the low bits, 6:1 in the high ones.
    return ratio == MaceEncoder::Ratio::threeToOne ? uint8_t(codes[0] | codes[1] << 3 | codes[2] << 5)
                                                   : uint8_t(codes[0] << 5 | codes[1] << 3 | codes[2]);
  }

  // The error of `code` at `position` after `state`, which it moves on.
  int64_t step(ChannelState& state, unsigned code, int position, int64_t error) const {
    int16_t decoded[2];
    if (ratio == MaceEncoder::Ratio::threeToOne)
      decoded[0] = mace::decodeThreeToOne(state, code, position);
    else
      mace::decodeSixToOne(state, code, position, decoded);
    for (int i = 0; i < samplesPerCode(); ++i) {
      const int64_t miss = int64_t(decoded[i]) - target[(position * samplesPerCode() + i) * stride];
      error += miss * miss;
    }
    return error;
  }

  // The byte's last code: each one under the bound is offered to the beam.
  void last(const ChannelState& state, int64_t error) {
    constexpr int kLast = kCodesPerByte - 1;
    for (unsigned code = 0; code < kCodeValues[kLast]; ++code) {
      ChannelState after = state;
      const int64_t total = step(after, code, kLast, error);
      if (total >= next.bound()) continue;
      codes[kLast] = code;
      next.offer({after, total, parent, packed()});
    }
  }

  // The codes before it: all decoded first, then followed from the closest
  // on, so that the bound tightens early and, once the closest left reaches
  // it, the rest are left. Picking the closest each time costs less than a
  // sort: the search mostly stops after the first few.
  void from(int position, const ChannelState& state, int64_t error) {
    ChannelState after[8];
    int64_t errors[8];
    const unsigned count = kCodeValues[position];
    for (unsigned code = 0; code < count; ++code) {
      after[code] = state;
      errors[code] = step(after[code], code, position, error);
    }
    for (unsigned n = 0; n < count; ++n) {
      unsigned closest = 0;
      for (unsigned code = 1; code < count; ++code)
        if (errors[code] < errors[closest]) closest = code;
      if (errors[closest] >= next.bound()) break;
      codes[position] = closest;
      if (position + 2 < kCodesPerByte)
        from(position + 1, after[closest], errors[closest]);
      else
        last(after[closest], errors[closest]);
      errors[closest] = std::numeric_limits<int64_t>::max();
    }
  }
};

}  // namespace

void MaceEncoder::encodeChannel(int channel, const int16_t* frames, uint32_t packets, uint8_t* out) {
  const uint32_t perPacket = channelPacketBytes();
  const size_t count = size_t(packets) * perPacket;
  const size_t framesPerByte = kFramesPerPacket / perPacket;
  std::vector<Step>& steps = steps_[channel];
  steps.resize(count);
  Beam beams[2];
  beams[0].offer({states_[channel], 0, 0, 0});
  for (size_t n = 0; n < count; ++n) {
    const Beam& now = beams[n % 2];
    Beam& next = beams[(n + 1) % 2];
    next.clear();
    const int16_t* target = frames + n * framesPerByte * size_t(channels_) + size_t(channel);
    // The closest sequences first: they set the bound the others must beat.
    int order[kBeamWidth];
    for (int p = 0; p < now.size(); ++p) order[p] = p;
    sortByKey(order, now.size(), [&now](int p) { return now[p].error; });
    for (int i = 0; i < now.size(); ++i) {
      ByteSearch search{ratio_, target, channels_, order[i], next};
      search.from(0, now[order[i]].state, now[order[i]].error);
    }
    for (int k = 0; k < next.size(); ++k) {
      steps[n].parents[size_t(k)] = next[k].parent;
      steps[n].bytes[size_t(k)] = next[k].byte;
    }
  }
  // The closest sequence, read back from its last byte.
  const Beam& last = beams[count % 2];
  int best = 0;
  for (int k = 1; k < last.size(); ++k)
    if (last[k].error < last[best].error) best = k;
  states_[channel] = last[best].state;
  for (size_t n = count; n-- > 0;) {
    const size_t packet = n / perPacket, within = n % perPacket;
    out[(packet * size_t(channels_) + size_t(channel)) * perPacket + within] = steps[n].bytes[size_t(best)];
    best = steps[n].parents[size_t(best)];
  }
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
