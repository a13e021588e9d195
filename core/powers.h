// Scaling by a power of ten the way both the digit generator and the amount
// reader do it: as up to three rounded factors, never as one exact power.
#pragma once

#include "float80.h"

namespace ambimint {

// The Float80 nearest to 10^n for n = 0..31, 32*j (j < 16) and 512*j (j < 10).
Float80 PowerOfTen(int n);

// value * 10^k, for |k| = m applied as 10^(m mod 32), then
// 10^(32 * ((m div 32) mod 16)) unless that is 10^0, then 10^(512 * (m div 512))
// unless m < 512; multiplied in turn for k > 0, divided for k < 0, each step
// rounded. |k| must be below 5120.
//   (3, 2)    -> 300 exactly
//   (1, 500)  -> (1 * 10^20) * 10^480, not the Float80 nearest to 10^500
//   (1, -3)   -> 1 / 1000
Float80 ScaleByPowerOfTen(Float80 value, int k);

} // namespace ambimint
