// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_quantisers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qt::codecs::qdm2 {
namespace {

// A quantiser's values, rising, and halfway between each two: where the
// closest value changes.
template <size_t N>
struct Values {
  float values[N];
  float halfways[N - 1];
  constexpr explicit Values(const float (&v)[N]) : values{}, halfways{} {
    for (size_t i = 0; i < N; ++i) values[i] = v[i];
    for (size_t i = 0; i + 1 < N; ++i) halfways[i] = (v[i] + v[i + 1]) / 2;
  }
  float operator[](int i) const { return values[i]; }
  // The value closest to `target`, the lower on a tie: how many halfways
  // the target is past, counted without a branch for each.
  int closest(float target) const {
    int past = 0;
    for (size_t i = 0; i + 1 < N; ++i) past += target > halfways[i];
    return past;
  }
};

constexpr float kEightLevelValues[] = {-1.0f, -0.625f, -0.291666656732559f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kStepValues[] = {-1.0f, -0.60947573184967f, -0.333333343267441f, -0.138071194291115f, 0.0f,
                                 0.138071194291115f, 0.333333343267441f, 0.60947573184967f, 1.0f};
constexpr Values<8> kEightLevels(kEightLevelValues);
constexpr Values<9> kSteps(kStepValues);

// The differential quantiser: the first sample in 5 bits (fifteenths, -16
// to 15), each next one a step from the one before, the steps divided by 1,
// 2, 4 or 8. Its steps are searched as paths kept side by side, each moving
// as the decoder's sum will: a step that comes closest now may leave the sum
// where the next samples cannot be followed, and lose to one that pays off.
struct Differential {
  static constexpr int kPaths = 4;  // 8 come 0.1 dB closer, at a third more time
  static constexpr int kReach = 1;  // steps searched either side of the closest
  int shift;
  int first;
  int steps[kSlots];

  Differential(const float* targets, const float* weights, int divisorShift) : shift(divisorShift) {
    struct Path {
      float value;
      double error;
      uint8_t parent;  // the path of the sample before it came from
      uint8_t step;    // and the step that took it here
    };
    const float divisor = float(1 << shift), inverse = 1.0f / divisor;
    // Where each path of each sample came from, and the step that took it there.
    uint8_t parents[kSlots][kPaths], chosen[kSlots][kPaths];
    // The paths, the closest first: those first set the bound the others
    // must beat, and most of the others are left at a glance.
    Path paths[kPaths], next[kPaths];
    int count = 0;
    const int nearest = int(std::lround(std::fmin(std::fmax(targets[0] * 15, -16.0f), 15.0f)));
    for (int f = std::max(nearest - 1, -16); f <= std::min(nearest + 1, 15); ++f) {
      const float value = float(f) / 15.0f;
      const Path path{value, double(weights[0]) * (value - targets[0]) * (value - targets[0]), 0, uint8_t(f + 16)};
      int at = count++;
      for (; at > 0 && paths[at - 1].error > path.error; --at) paths[at] = paths[at - 1];
      paths[at] = path;
    }
    for (int p = 0; p < count; ++p) chosen[0][p] = paths[p].step;
    for (int t = 1; t < kSlots; ++t) {
      int kept = 0;
      for (int p = 0; p < count; ++p) {
        // The closest step and those either side of it: those further off lose.
        const int nearest = kSteps.closest((targets[t] - paths[p].value) * divisor);
        const int last = int(std::size(kStepValues)) - 1;
        for (int step = std::max(nearest - kReach, 0); step <= std::min(nearest + kReach, last); ++step) {
          const float value = kSteps[step] * inverse + paths[p].value;
          const double miss = double(value) - targets[t];
          const double total = paths[p].error + double(weights[t]) * miss * miss;
          if (kept == kPaths && next[kPaths - 1].error <= total) continue;
          // Paths that reach the same sum play the same from here on: the closer one stays.
          int at = 0;
          while (at < kept && next[at].value != value) ++at;
          if (at < kept) {
            if (next[at].error <= total) continue;
            for (--kept; at < kept; ++at) next[at] = next[at + 1];
          }
          at = kept < kPaths ? kept++ : kPaths - 1;
          for (; at > 0 && next[at - 1].error > total; --at) next[at] = next[at - 1];
          next[at] = {value, total, uint8_t(p), uint8_t(step)};
        }
      }
      for (int k = 0; k < kept; ++k) parents[t][k] = next[k].parent, chosen[t][k] = next[k].step;
      std::copy(next, next + kept, paths);
      count = kept;
    }
    int best = 0;  // the closest path, read back from its last sample
    for (int t = kSlots - 1; t > 0; --t) {
      steps[t] = chosen[t][best];
      best = parents[t][best];
    }
    first = chosen[0][best] - 16;
  }
};

constexpr int kShifts = 4;

// The weighted error of each step the closest, with steps divided by 1, 2, 4
// and 8: a quick measure, for choosing the division and the levels. The four
// divisions are followed in one loop, each sum depending on its last.
void closestStepsErrors(const float* targets, const float* weights, double (&errors)[kShifts]) {
  const float first = float(std::lround(std::fmin(std::fmax(targets[0] * 15, -16.0f), 15.0f))) / 15.0f;
  float values[kShifts];
  for (int s = 0; s < kShifts; ++s) {
    values[s] = first;
    errors[s] = double(weights[0]) * (first - targets[0]) * (first - targets[0]);
  }
  for (int t = 1; t < kSlots; ++t)
    for (int s = 0; s < kShifts; ++s) {
      // Dividing by a power of two is multiplying by its exact inverse.
      const float divisor = float(1 << s), inverse = 1.0f / divisor;
      values[s] = kSteps[kSteps.closest((targets[t] - values[s]) * divisor)] * inverse + values[s];
      errors[s] += double(weights[t]) * (values[s] - targets[t]) * (values[s] - targets[t]);
    }
}

// The division the closest steps do best with.
int bestShift(const float* targets, const float* weights, double& error) {
  double errors[kShifts];
  closestStepsErrors(targets, weights, errors);
  int best = 0;
  for (int shift = 1; shift < kShifts; ++shift)
    if (errors[shift] < errors[best]) best = shift;
  error = errors[best];
  return best;
}

void writeDifferential(BitWriter& bits, const float* targets, const float* weights) {
  // The division the closest steps do best with, then the paths' search over it.
  double error = 0;
  const Differential d(targets, weights, bestShift(targets, weights, error));
  bits.put(unsigned(d.shift), 2);
  bits.put(unsigned(d.first + 16), 5);
  for (int t = 1; t < kSlots; ++t) deltaCodes().write(bits, unsigned(d.steps[t]));
}

}  // namespace

Quantiser quantiserOf(int band) { return band < 2 ? Quantiser::differential : Quantiser::eightLevels; }

double differentialError(const float* targets, const float* weights) {
  double error = 0;
  bestShift(targets, weights, error);
  return error;
}

double quantisingError(const float* samples, int count, float level) {
  double error = 0;
  for (int i = 0; i < count; ++i) {
    const double miss = samples[i] - (level > 0 ? level * kEightLevels[kEightLevels.closest(samples[i] / level)] : 0.0f);
    error += miss * miss;
  }
  return error;
}

void writeSamples(BitWriter& bits, Quantiser quantiser, const float* targets, const float* weights) {
  bits.put(0, 1);  // the decoder's choice of coding zeros alone, for quantisers not used here
  if (quantiser == Quantiser::differential) return writeDifferential(bits, targets, weights);
  for (int t = 0; t < kSlots; ++t) eightLevelCodes().write(bits, unsigned(kEightLevels.closest(targets[t])));
}

}  // namespace qt::codecs::qdm2
