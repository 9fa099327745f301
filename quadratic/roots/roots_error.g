# The relative error of fast_roots (fast_path.hpp), for Gappa.
#
# tests/roots/test_rounding_proof.py runs it once for binary64 arithmetic (the
# SSE build, and every architecture but the x87's) and once for each way the
# x87 build may hold the intermediate results, replacing each FIRST_x by the
# rounding the operation's result gets (rnd53 in binary64, rnd64
# on the x87, whose registers have a 64-bit significand) and each THEN_x by
# what happens to it before its next use (nothing, or rnd53 where it is
# stored to a double in memory).  The results that the rounding test reads
# are stored doubles, so far and near always end in rnd53.
#
# Magnitudes only: the signs of a, b and c change no error.  B = |b|,
# A2 = |2a|, C2 = |2c| are exact; D = b*b - 4*a*c is an integer, here in
# [1, 2^64 + 2^62], rounded once from exact products (rounded_discriminant
# in fast_path.hpp).  (D = 0 leaves s = 0 exact, and the fast path then has
# one rounding less than here.)
@rnd53 = float<ieee_64, ne>;
@rnd64 = float<x86_80, ne>;

d_first = FIRST_d(D);
d = THEN_d(d_first);
s_first = FIRST_s(sqrt(d));
s = THEN_s(s_first);
w_first = FIRST_w(B + s);
w = THEN_w(w_first);
far = rnd53(FIRST_far(w / A2));
near = rnd53(FIRST_near(C2 / w));

W = B + sqrt(D);
FAR = W / A2;
NEAR = C2 / W;

{ D in [1, 23058430092136939520] /\ B in [0, 2147483648]
  /\ A2 in [2, 4294967296] /\ C2 in [2, 4294967296]
  -> (far - FAR) / FAR in [-BOUND, BOUND] /\ (near - NEAR) / NEAR in [-BOUND, BOUND] }
