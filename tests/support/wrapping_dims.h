// Dimensions whose product wraps around size_t: rows x columns is exactly 1
// modulo 2^64 (2^32 in a 32-bit build), and twice the columns gives 2. Only
// sparse storage can have them; a host array of that many elements could
// never exist.
#pragma once

#include <cstddef>

namespace wrapping_dims {

constexpr bool WIDE = sizeof(size_t) == 8;
constexpr size_t ROWS = WIDE ? static_cast<size_t>(8534232742868171ULL) : static_cast<size_t>(2863311531ULL);
constexpr size_t COLUMNS = WIDE ? 4323 : 3;

static_assert(ROWS * COLUMNS == 1, "the product wraps to exactly 1");

}  // namespace wrapping_dims
