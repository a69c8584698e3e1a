// The range rules of TCGauge, the same on every backend: MinValue <= Progress <= MaxValue, and
// the maximum never below the minimum.
#pragma once

#include <climits>
#include <cmath>
#include <string>

#include "components/types.h"

namespace tamwick {

class TGaugeRange {
 public:
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int Progress() const { return progress_; }

  // A minimum above the maximum (or a maximum below the minimum) throws EGaugeRangeError and
  // leaves the range as it was. A value equal to the other end is ignored, so the range never
  // becomes empty. A taken value pulls Progress inside the new range. True when taken.
  bool SetMinValue(int value) {
    if (value == min_) return false;
    if (value > max_) throw RangeError(INT_MIN, max_ - 1);
    if (value == max_) return false;
    min_ = value;
    if (progress_ < value) progress_ = value;
    return true;
  }
  bool SetMaxValue(int value) {
    if (value == max_) return false;
    if (value < min_) throw RangeError(min_ + 1, INT_MAX);
    if (value == min_) return false;
    max_ = value;
    if (progress_ > value) progress_ = value;
    return true;
  }
  // Clamps into the range. True when the whole percentage changed.
  bool SetProgress(int value) {
    const int before = PercentDone();
    if (value < min_) value = min_;
    if (value > max_) value = max_;
    if (value == progress_) return false;
    progress_ = value;
    return PercentDone() != before;
  }

  // floor((Progress - MinValue) * 100 / (MaxValue - MinValue)), 0 for an empty range; in double,
  // as the differences of two 32-bit values do not fit in an int.
  int PercentDone() const {
    if (max_ == min_) return 0;
    const double done = double(progress_) - double(min_);
    const double range = double(max_) - double(min_);
    return int(std::floor(done * 100.0 / range));
  }

 private:
  static EGaugeRangeError RangeError(int low, int high) {
    return EGaugeRangeError("Value must be between " + std::to_string(low) + " and " +
                            std::to_string(high));
  }

  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
};

}  // namespace tamwick
