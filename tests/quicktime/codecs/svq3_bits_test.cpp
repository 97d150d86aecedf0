// SPDX-License-Identifier: LGPL-2.1-or-later
// The Sorenson Video 3 bit writer against a model that keeps one bit at a
// time: the same bytes and counts after every call, whatever the alignment
// a value or an appended writer starts at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quicktime/codecs/svq3_bits.h"

namespace {

using qt::codecs::svq3::BitWriter;

// The bits one at a time, most significant first, and the bytes they make.
struct Model {
  std::vector<bool> bits;

  void put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
  }
  // Each bit of value + 1 after its leading one comes after a 0; a 1 ends it.
  void ue(uint32_t value) {
    const uint64_t x = uint64_t(value) + 1;
    int top = 63;
    while (!(x >> top)) --top;
    for (int i = top - 1; i >= 0; --i) bits.push_back(false), bits.push_back((x >> i) & 1);
    bits.push_back(true);
  }
  void append(const Model& other) { bits.insert(bits.end(), other.bits.begin(), other.bits.end()); }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) out[i / 8] = uint8_t(out[i / 8] | 0x80 >> (i % 8));
    return out;
  }
};

uint32_t nextRandom(uint32_t& state) { return state ^= state << 13, state ^= state >> 17, state ^= state << 5; }

// One call of a random kind on both, its value with bits set above its count
// too and its numbers short and long.
void writeOne(uint32_t& random, BitWriter& writer, Model& model) {
  const uint32_t value = nextRandom(random);
  const size_t before = writer.bitCount();
  switch (nextRandom(random) % 3) {
    case 0: {
      const int count = int(nextRandom(random) % 33);
      writer.bits(value, count);
      model.put(value & ((uint64_t(1) << count) - 1), count);
      break;
    }
    case 1: {
      const uint32_t number = value >> (nextRandom(random) % 32);
      writer.ue(number);
      model.ue(number);
      EXPECT_EQ(writer.bitCount() - before, size_t(qt::codecs::svq3::ueLength(number)));
      break;
    }
    default: {
      const auto number = int32_t(value) >> (nextRandom(random) % 32);
      writer.se(number);
      model.ue(number > 0 ? 2 * uint32_t(number) - 1 : 2 * (0 - uint32_t(number)));
      EXPECT_EQ(writer.bitCount() - before, size_t(qt::codecs::svq3::seLength(number)));
      break;
    }
  }
}

TEST(Svq3BitWriter, WritesTheModelsBitsAfterEveryCall) {
  uint32_t random = 2463534242u;
  BitWriter writer;
  Model model;
  for (int call = 0; call < 500; ++call) {
    writeOne(random, writer, model);
    ASSERT_EQ(writer.bitCount(), model.bits.size()) << "call " << call;
    ASSERT_EQ(writer.bytes(), model.bytes()) << "call " << call;
  }
  writer.clear();
  EXPECT_EQ(writer.bitCount(), 0u);
  EXPECT_TRUE(writer.bytes().empty());
}

// Writers of 0 to 40 bits appended after 0 to 15 bits: each alignment of both
// ends, an empty writer among them.
TEST(Svq3BitWriter, AppendsAnotherWriterAtEveryAlignment) {
  uint32_t random = 88172645u;
  for (int lead = 0; lead < 16; ++lead)
    for (int length = 0; length <= 40; ++length) {
      SCOPED_TRACE(std::to_string(lead) + " bits, then " + std::to_string(length));
      BitWriter writer, other;
      Model model, otherModel;
      const uint32_t first = nextRandom(random);
      writer.bits(first, lead);
      model.put(first & ((1u << lead) - 1), lead);
      const uint64_t bits = uint64_t(nextRandom(random)) << 32 | nextRandom(random);
      for (int done = 0; done < length; done += 20) {
        const int count = std::min(20, length - done);
        other.bits(uint32_t(bits >> done), count);
        otherModel.put((bits >> done) & ((1u << count) - 1), count);
      }
      writer.append(other);
      model.append(otherModel);
      EXPECT_EQ(writer.bitCount(), model.bits.size());
      EXPECT_EQ(writer.bytes(), model.bytes());
    }
}

}  // namespace
