// The one-dimensional AAN transforms of eight values, written once for any lane type that has
// +, - and * (a float, or a vector of four floats that carries four transforms side by side), so
// that the scalar and the SSE2 kernels do the same single-precision operations in the same order
// and give the same bits. They are always inlined, so that the vector builds compile them with
// their own instructions. Applied to the columns and then the rows of a block, the forward
// transform gives the coefficients of the JPEG standard's DCT multiplied by 8 s[u] s[v] (the
// AAN scale factors of dct_tables.h); the inverse takes coefficients multiplied by s[u] s[v]
// and gives 8 times the samples.
#pragma once

namespace kve::dct {

template <typename V>
[[gnu::always_inline]] inline void ForwardAan(V (&d)[8]) {
  const V tmp0 = d[0] + d[7];
  const V tmp7 = d[0] - d[7];
  const V tmp1 = d[1] + d[6];
  const V tmp6 = d[1] - d[6];
  const V tmp2 = d[2] + d[5];
  const V tmp5 = d[2] - d[5];
  const V tmp3 = d[3] + d[4];
  const V tmp4 = d[3] - d[4];

  const V even10 = tmp0 + tmp3;
  const V even13 = tmp0 - tmp3;
  const V even11 = tmp1 + tmp2;
  const V even12 = tmp1 - tmp2;
  d[0] = even10 + even11;
  d[4] = even10 - even11;
  const V z1 = (even12 + even13) * 0.707106781f;
  d[2] = even13 + z1;
  d[6] = even13 - z1;

  const V odd10 = tmp4 + tmp5;
  const V odd11 = tmp5 + tmp6;
  const V odd12 = tmp6 + tmp7;
  const V z5 = (odd10 - odd12) * 0.382683433f;
  const V z2 = odd10 * 0.541196100f + z5;
  const V z4 = odd12 * 1.306562965f + z5;
  const V z3 = odd11 * 0.707106781f;
  const V z11 = tmp7 + z3;
  const V z13 = tmp7 - z3;
  d[5] = z13 + z2;
  d[3] = z13 - z2;
  d[1] = z11 + z4;
  d[7] = z11 - z4;
}

template <typename V>
[[gnu::always_inline]] inline void InverseAan(V (&d)[8]) {
  const V even10 = d[0] + d[4];
  const V even11 = d[0] - d[4];
  const V even13 = d[2] + d[6];
  const V even12 = (d[2] - d[6]) * 1.414213562f - even13;
  const V e0 = even10 + even13;
  const V e3 = even10 - even13;
  const V e1 = even11 + even12;
  const V e2 = even11 - even12;

  const V z13 = d[5] + d[3];
  const V z10 = d[5] - d[3];
  const V z11 = d[1] + d[7];
  const V z12 = d[1] - d[7];
  const V o7 = z11 + z13;
  const V odd11 = (z11 - z13) * 1.414213562f;
  const V z5 = (z10 + z12) * 1.847759065f;
  const V odd10 = z12 * 1.082392200f - z5;
  const V odd12 = z10 * -2.613125930f + z5;
  const V o6 = odd12 - o7;
  const V o5 = odd11 - o6;
  const V o4 = odd10 + o5;

  d[0] = e0 + o7;
  d[7] = e0 - o7;
  d[1] = e1 + o6;
  d[6] = e1 - o6;
  d[2] = e2 + o5;
  d[5] = e2 - o5;
  d[4] = e3 + o4;
  d[3] = e3 - o4;
}

}  // namespace kve::dct
