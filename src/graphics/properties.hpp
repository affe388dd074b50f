// The argument-list helpers every graphics constructor shares: finding a
// property's value in a call's list, applying the rest of the list, counting
// the leading data arguments, colour names as RGB, and the colour limits of
// data.
#pragma once

#include "velkor/value.h"

// The value that follows name in args (a cell list) from position from
// (1-based), or dflt when none does.
Mm findpropvalue(const Mm& name, const Mm& dflt, const Mm& args, int from);
// set(h, name, value) unless value is empty: a default copied from a
// parent that holds none leaves the object's own (the engine refuses an
// empty colour, style or switch).
void set_given(const Mm& h, const Mm& name, const Mm& value);
// set(h, args(from:end)) when args has at least from elements.
void set_props_from(const Mm& h, const Mm& args, int from);
// Leading elements of args that are neither text, struct nor cell.
int count_data_args(const Mm& args);
// A colour word or letter as [r g b]; a value that is not text unchanged.
Mm color_to_rgb(const Mm& value);
// The colour limits of data whose finite values run from lo to hi (lo > hi
// when it has none): false for none. A constant's limits reach one unit
// either side of it (an eighth of it where a unit is lost in its rounding),
// so it takes the middle of the map and a colour bar beside it has a
// scale to show.
bool colour_limits(double& lo, double& hi);
