#pragma once
// The reader of the whole numbers users type on the tools' command lines
// (the player's, qorscript's and qorpack's options): plain decimal digits
// and nothing else, so that a sign, a blank, a second number or an empty
// value is refused, never read as 0 or as its absolute value.
#include <cstdint>

namespace qor {

// True, with `out`, when `text` is one or more decimal digits whose value
// lies in [lo, hi]; false otherwise (out untouched), also when the value
// does not fit 64 bits.
bool whole_number(const char* text, uint64_t lo, uint64_t hi, uint64_t& out);

}  // namespace qor
