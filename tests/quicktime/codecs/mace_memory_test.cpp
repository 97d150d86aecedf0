// SPDX-License-Identifier: LGPL-2.1-or-later
// The MACE encoder's stereo search while one allocation fails, for each
// allocation of the call in turn: the caller's thread or the second channel's
// may meet it. Lack of memory comes out of encode() as bad_alloc, which the
// toolbox's calls turn into memFullErr, or the call gives the bytes of a run
// without failures; it never ends the process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "quicktime/codecs/mace_encoder.h"
#include "tests/support/failing_allocation.h"

namespace {

using qt::codecs::MaceEncoder;

constexpr uint32_t kPackets = 64;

std::vector<int16_t> stereoSource() {
  std::vector<int16_t> samples(size_t(kPackets) * MaceEncoder::kFramesPerPacket * 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(std::lround(9000 * std::sin(double(i / 2) * (i % 2 ? 0.05 : 0.17))));
  return samples;
}

TEST(MaceEncoder, LackOfMemoryOnEitherThreadIsThrownOrOvercome) {
  const std::vector<int16_t> source = stereoSource();
  for (const MaceEncoder::Ratio ratio : {MaceEncoder::Ratio::threeToOne, MaceEncoder::Ratio::sixToOne}) {
    MaceEncoder reference(ratio, 2, 2);
    std::vector<uint8_t> expected(size_t(kPackets) * reference.channelPacketBytes() * 2);
    reference.encode(source.data(), kPackets, expected.data());
    bool failedSomewhere = false;
    for (long failing = 1;; ++failing) {
      SCOPED_TRACE("allocation " + std::to_string(failing));
      MaceEncoder encoder(ratio, 2, 2);
      std::vector<uint8_t> packets(expected.size());
      bool thrown = false;
      failing::failAllocation(failing);
      try {
        encoder.encode(source.data(), kPackets, packets.data());
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      failing::pause();
      if (!failing::failureMade()) break;  // past the call's last allocation
      failedSomewhere = true;
      if (!thrown) {
        EXPECT_EQ(packets, expected);
      }
    }
    EXPECT_TRUE(failedSomewhere);
  }
}

}  // namespace
