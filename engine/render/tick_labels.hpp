// The text of an axis' tick labels.
#pragma once

#include <string>
#include <vector>

namespace vizmo::render::paint {

// Labels that tell neighbouring ticks apart in one style for the whole
// axis: plain decimals for ticks of moderate size, mantissa and exponent
// ("1.5e+06") otherwise, each with the fewest digits that put it within a
// fiftieth of a step of its tick.
std::vector<std::string> tick_labels(const std::vector<double>& t);

// The same ticks in the narrowest style, for an axis short of room: every
// one as mantissa and exponent, the exponent without its sign when
// positive and without leading zeros ("5e5", "2.5e-4"); 0 as "0".
std::vector<std::string> short_tick_labels(const std::vector<double>& t);

// The same for a logarithmic axis: decades as powers of ten ("10^4", but
// "1" and "10"), other ticks as short_tick_labels.
std::vector<std::string> short_log_tick_labels(const std::vector<double>& t);

// Labels of a logarithmic axis. Ticks that are all powers of ten read as
// plain numbers while they stay between 0.001 and 10000, otherwise every
// one as "10^n" (drawn as 10 with n raised); other ticks as tick_labels.
std::vector<std::string> log_tick_labels(const std::vector<double>& t);

} // namespace vizmo::render::paint
