// What the quadratic programming solver tells its benchmark: the work done
// by the last run, counted where the run does it.
#pragma once

// The KKT systems (sparse left divisions) the last qp call on this thread
// solved.
int qp_kkt_solves() noexcept;

// With true, the phases' systems on this thread are solved whole (the split
// variables and slacks kept) instead of reduced: the route the tests hold
// the reduced one to.
void qp_whole_systems(bool whole) noexcept;
