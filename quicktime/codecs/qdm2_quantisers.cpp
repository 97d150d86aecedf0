// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/qdm2_quantisers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qt::codecs::qdm2 {
namespace {

constexpr float kEightLevels[] = {-1.0f, -0.625f, -0.291666656732559f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kSteps[] = {-1.0f, -0.60947573184967f, -0.333333343267441f, -0.138071194291115f, 0.0f,
                            0.138071194291115f, 0.333333343267441f, 0.60947573184967f, 1.0f};

template <size_t N>
int closest(const float (&values)[N], float target) {
  int best = 0;
  for (int i = 1; i < int(N); ++i)
    if (std::fabs(values[i] - target) < std::fabs(values[best] - target)) best = i;
  return best;
}

// The differential quantiser: the first sample in 5 bits (fifteenths, -16
// to 15), each next one a step from the one before, the steps divided by 1,
// 2, 4 or 8. Its steps are searched as paths kept side by side, each moving
// as the decoder's sum will: a step that comes closest now may leave the sum
// where the next samples cannot be followed, and lose to one that pays off.
struct Differential {
  static constexpr int kPaths = 8;
  static constexpr int kReach = 1;  // steps searched either side of the closest
  int shift;
  int first;
  int steps[kSlots];

  Differential(const float* targets, const float* weights, int divisorShift) : shift(divisorShift) {
    struct Path {
      float value;
      double error;
    };
    const float divisor = float(1 << shift);
    // Where each path of each sample came from, and the step that took it there.
    uint8_t parents[kSlots][kPaths], chosen[kSlots][kPaths];
    Path paths[kPaths], next[kPaths];
    int count = 0;
    const int nearest = int(std::lround(std::fmin(std::fmax(targets[0] * 15, -16.0f), 15.0f)));
    for (int f = std::max(nearest - 1, -16); f <= std::min(nearest + 1, 15); ++f) {
      const float value = float(f) / 15.0f;
      chosen[0][count] = uint8_t(f + 16);
      paths[count++] = {value, double(weights[0]) * (value - targets[0]) * (value - targets[0])};
    }
    for (int t = 1; t < kSlots; ++t) {
      int kept = 0;
      for (int p = 0; p < count; ++p) {
        // The steps either side of the closest: those further off lose.
        const int nearest = closest(kSteps, (targets[t] - paths[p].value) * divisor);
        for (int step = std::max(nearest - kReach, 0); step <= std::min(nearest + kReach, int(std::size(kSteps)) - 1);
             ++step) {
          const float value = kSteps[step] / divisor + paths[p].value;
          const double miss = double(value) - targets[t];
          const double total = paths[p].error + double(weights[t]) * miss * miss;
          // Paths that reach the same sum play the same from here on: the closer one stays.
          int at = 0;
          while (at < kept && next[at].value != value) ++at;
          if (at < kept && next[at].error <= total) continue;
          if (at == kept) {
            if (kept < kPaths) {
              ++kept;
            } else {
              at = 0;
              for (int k = 1; k < kept; ++k)
                if (next[k].error > next[at].error) at = k;
              if (next[at].error <= total) continue;
            }
          }
          next[at] = {value, total};
          parents[t][at] = uint8_t(p);
          chosen[t][at] = uint8_t(step);
        }
      }
      std::copy(next, next + kept, paths);
      count = kept;
    }
    int best = 0;
    for (int p = 1; p < count; ++p)
      if (paths[p].error < paths[best].error) best = p;
    for (int t = kSlots - 1; t > 0; --t) {
      steps[t] = chosen[t][best];
      best = parents[t][best];
    }
    first = chosen[0][best] - 16;
  }
};

// The weighted error of each step the closest, with steps divided by 2^shift:
// a quick measure, for choosing the division and the levels.
double closestStepsError(const float* targets, const float* weights, int shift) {
  const float divisor = float(1 << shift);
  float value = float(std::lround(std::fmin(std::fmax(targets[0] * 15, -16.0f), 15.0f))) / 15.0f;
  double error = double(weights[0]) * (value - targets[0]) * (value - targets[0]);
  for (int t = 1; t < kSlots; ++t) {
    value = kSteps[closest(kSteps, (targets[t] - value) * divisor)] / divisor + value;
    error += double(weights[t]) * (value - targets[t]) * (value - targets[t]);
  }
  return error;
}

// The division the closest steps do best with.
int bestShift(const float* targets, const float* weights, double& error) {
  int best = 0;
  error = closestStepsError(targets, weights, 0);
  for (int shift = 1; shift < 4; ++shift) {
    const double e = closestStepsError(targets, weights, shift);
    if (e < error) error = e, best = shift;
  }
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
    const double miss = samples[i] - (level > 0 ? level * kEightLevels[closest(kEightLevels, samples[i] / level)] : 0.0f);
    error += miss * miss;
  }
  return error;
}

void writeSamples(BitWriter& bits, Quantiser quantiser, const float* targets, const float* weights) {
  bits.put(0, 1);  // the decoder's choice of coding zeros alone, for quantisers not used here
  if (quantiser == Quantiser::differential) return writeDifferential(bits, targets, weights);
  for (int t = 0; t < kSlots; ++t) eightLevelCodes().write(bits, unsigned(closest(kEightLevels, targets[t])));
}

}  // namespace qt::codecs::qdm2
