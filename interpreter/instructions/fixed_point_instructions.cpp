// 16.16 fixed-point and vector arithmetic, angles, and 64-bit arithmetic on values in memory.
// Fixed-point results go through one rounding rule that turns results within 1/1024 of a whole
// number into that number; quotients use a reciprocal estimate refined by one Newton step, so
// they may differ from exact division in the last bits.
#include <cmath>
#include <numbers>

#include "foundation/numeric/vector_math.h"
#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/vm/instruction_operands.h"

namespace kve {
namespace {

// Handlers pop 32-bit words, compute in integers, float or double, and push a result or write it
// through a popped destination pointer. Float results pass through FixedResult, while products,
// sines and lengths take integer or truncating paths without its snapping. Trig, Memory64,
// Lanewise and ScalarLanes receive the operation as a template argument, so one body handles the
// operands for several opcodes. Handlers that write memory first copy their sources into locals,
// so a destination may overlap a source.
constexpr double kFixedDegreesToRadians = std::numbers::pi / 11796480.0;

// A float holds 24 significant bits, so large inputs lose their lowest ones: 0x01000001 becomes
// exactly 256.0.
float FromFixed(std::uint32_t v) {
  return static_cast<float>(static_cast<std::int32_t>(v)) / 65536.0f;
}

// Rounds to 16.16 and then snaps fractions of up to 63 units on either side of a whole number.
// 0x0001003F becomes 0x00010000 and 0x0001FFC1 becomes 0x00020000, while 0x00010040 and 0x0001FFC0
// stay as they are.
std::uint32_t FixedResult(float value) {
  std::uint32_t v = RoundToInt32(static_cast<double>(value * 65536.0f));
  const std::uint32_t fraction = v & 0xFFFF;
  if (fraction < 64) {
    v &= 0xFFFF0000;
  } else if (fraction > 65472) {
    // Unsigned wraparound makes this hold for negative values too: 0xFFFFFFFB, just below zero,
    // becomes 0xFFFF0000 + 0x10000 = 0.
    v = (v & 0xFFFF0000) + 0x10000;
  }
  return v;
}

// A reciprocal estimate with 12 significant bits, made the same way on every machine.
float ReciprocalEstimate(float x) {
  float r = 1.0f / x;
  std::uint32_t bits;
  std::memcpy(&bits, &r, 4);
  // Clears the low 11 of the 23 stored fraction bits, so the estimate is cut towards zero.
  // Changing this mask changes the last bits of quotients and normalized vectors.
  bits &= 0xFFFFF800;
  std::memcpy(&r, &bits, 4);
  return r;
}
// If the estimate is (1 - e) / x, this step yields (1 - e * e) / x, so an error near 2^-12 shrinks
// to about 2^-24, the limit of a float.
float RefinedReciprocal(float x) {
  const float r = ReciprocalEstimate(x);
  return 2.0f * r - x * r * r;
}
// The same kind of step for 1 / sqrt(s). It needs s > 0: zero would give an infinite estimate and
// then NaN, which is why Normalize tests the sum first.
float RefinedReciprocalSqrt(float s) {
  const float r = ReciprocalEstimate(std::sqrt(s));
  return 1.5f * r - 0.5f * s * r * r * r;
}

std::uint32_t FixedQuotient(std::uint32_t a, std::uint32_t b) {
  // Division by zero yields 0 and raises no script error; the lane handlers inherit this for each
  // lane.
  if (b == 0) return 0;
  return FixedResult(FromFixed(a) * RefinedReciprocal(FromFixed(b)));
}
std::uint32_t FixedProduct(std::uint32_t a, std::uint32_t b) {
  const std::int64_t product =
      std::int64_t{static_cast<std::int32_t>(a)} * std::int64_t{static_cast<std::int32_t>(b)};
  return static_cast<std::uint32_t>(product >> 16);
}

std::uint32_t VectorAngle(CThread& t) {
  const auto y = static_cast<std::int32_t>(t.Pop());
  const auto x = static_cast<std::int32_t>(t.Pop());
  t.Push(VectorAngleFixed(x, y));
  return kHandlerNext;
}

// Doubles keep the squares of 32-bit values from overflowing. The length has the scale of its
// inputs, whole or 16.16, and loses its fraction: (1, 1, 1) gives 1.
std::uint32_t VectorLength(CThread& t) {
  const double z = static_cast<std::int32_t>(t.Pop());
  const double y = static_cast<std::int32_t>(t.Pop());
  const double x = static_cast<std::int32_t>(t.Pop());
  t.Push(TruncateToInt32(std::sqrt(x * x + y * y + z * z)));
  return kHandlerNext;
}

std::uint32_t RotateVector(CThread& t) {
  // Angles are 16.16 degrees, and 11796480 is 180 * 65536, so 0x5A0000 (90.0) becomes pi / 2.
  const double az = static_cast<std::int32_t>(t.Pop()) * kFixedDegreesToRadians;
  const double ay = static_cast<std::int32_t>(t.Pop()) * kFixedDegreesToRadians;
  const double ax = static_cast<std::int32_t>(t.Pop()) * kFixedDegreesToRadians;
  const std::uint32_t ps = t.Pop();
  const std::uint32_t pd = t.Pop();
  const std::uint8_t* source = AccessScriptMemory(ps, 12, t);
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = static_cast<std::int32_t>(ReadWidth(source + 4 * i, 2));
  // Turns about x, then y, then z, each step working on the result of the one before; another
  // order would give another vector. y1 is untouched by the y step and z2 by the z step.
  const double y1 = v[1] * std::cos(ax) - v[2] * std::sin(ax);
  const double z1 = v[2] * std::cos(ax) + v[1] * std::sin(ax);
  const double x2 = v[0] * std::cos(ay) + z1 * std::sin(ay);
  const double z2 = z1 * std::cos(ay) - v[0] * std::sin(ay);
  const double x3 = x2 * std::cos(az) - y1 * std::sin(az);
  const double y3 = y1 * std::cos(az) + x2 * std::sin(az);
  std::uint8_t* destination = AccessScriptMemory(pd, 12, t);
  // Adding one half before floor rounds to nearest with ties upward: 2.5 gives 3 and -2.5 gives
  // -2.
  WriteWidth(destination, 2, TruncateToInt32(std::floor(x3 + 0.5)));
  WriteWidth(destination + 4, 2, TruncateToInt32(std::floor(y3 + 0.5)));
  WriteWidth(destination + 8, 2, TruncateToInt32(std::floor(z2 + 0.5)));
  return kHandlerNext;
}

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// The endpoints are whole numbers but the result is 16.16: a = 10, b = 20, n = 1, d = 4 gives
// 12.5, pushed as 0x000C8000.
std::uint32_t LerpInt(CThread& t) {
  const auto d = static_cast<std::int32_t>(t.Pop());
  const auto n = static_cast<std::int32_t>(t.Pop());
  const float b = static_cast<float>(static_cast<std::int32_t>(t.Pop()));
  const float a = static_cast<float>(static_cast<std::int32_t>(t.Pop()));
  // A zero d selects a. The clamp keeps the result between the endpoints, so n = 5 with d = 4
  // gives b.
  const float f = d == 0 ? 0.0f : Clamp01(static_cast<float>(n) / static_cast<float>(d));
  t.Push(FixedResult(a + (b - a) * f));
  return kHandlerNext;
}

std::uint32_t LerpFixed(CThread& t) {
  const float f = Clamp01(FromFixed(t.Pop()));
  const float b = FromFixed(t.Pop());
  const float a = FromFixed(t.Pop());
  t.Push(FixedResult(a + (b - a) * f));
  return kHandlerNext;
}

template <double (*Fn)(double)>
std::uint32_t Trig(CThread& t) {
  const double angle = static_cast<std::int32_t>(t.Pop()) * kFixedDegreesToRadians;
  // Truncates towards zero and does not snap as FixedResult does.
  t.Push(TruncateToInt32(Fn(angle) * 65536.0));
  return kHandlerNext;
}
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }

// The stack holds three addresses, pd deepest, and nothing is pushed. memcpy lets the addresses
// have any alignment.
template <std::uint64_t (*Op)(std::uint64_t, std::uint64_t)>
std::uint32_t Memory64(CThread& t) {
  const std::uint32_t pb = t.Pop();
  const std::uint32_t pa = t.Pop();
  const std::uint32_t pd = t.Pop();
  std::uint64_t a, b;
  std::memcpy(&b, AccessScriptMemory(pb, 8, t), 8);
  std::memcpy(&a, AccessScriptMemory(pa, 8, t), 8);
  const std::uint64_t r = Op(a, b);
  std::memcpy(AccessScriptMemory(pd, 8, t), &r, 8);
  return kHandlerNext;
}
// Unsigned operands make overflow wrap in a defined way, and the low 64 bits are the same for
// signed values. Division and remainder do depend on the sign, hence the separate signed functions
// in the table.
std::uint64_t Add64(std::uint64_t a, std::uint64_t b) { return a + b; }
std::uint64_t Sub64(std::uint64_t a, std::uint64_t b) { return a - b; }
std::uint64_t Mul64(std::uint64_t a, std::uint64_t b) { return a * b; }

// The exponent is on top: base 2.0 with exponent 0.5 gives 0x00016A0A.
std::uint32_t PowFixed(CThread& t) {
  const float e = FromFixed(t.Pop());
  const float b = FromFixed(t.Pop());
  t.Push(FixedResult(std::pow(b, e)));
  return kHandlerNext;
}

std::uint32_t MulFixed(CThread& t) {
  const std::uint32_t b = t.Pop();
  t.Push(FixedProduct(t.Pop(), b));
  return kHandlerNext;
}
std::uint32_t DivFixed(CThread& t) {
  // The divisor is on top and must be popped in its own statement, since argument order is not
  // fixed.
  const std::uint32_t b = t.Pop();
  t.Push(FixedQuotient(t.Pop(), b));
  return kHandlerNext;
}

using Lanes = std::uint32_t[4];
// An array parameter is a pointer, so this fills the caller's array.
void ReadLanes(CThread& t, std::uint32_t pointer, Lanes out) {
  std::memcpy(out, AccessScriptMemory(pointer, 16, t), 16);
}
void WriteLanes(CThread& t, std::uint32_t pointer, const Lanes lanes) {
  std::memcpy(AccessScriptMemory(pointer, 16, t), lanes, 16);
}

template <std::uint32_t (*Op)(std::uint32_t, std::uint32_t)>
std::uint32_t Lanewise(CThread& t) {
  const std::uint32_t pb = t.Pop();
  const std::uint32_t pa = t.Pop();
  const std::uint32_t pd = t.Pop();
  Lanes a, b, r;
  ReadLanes(t, pa, a);
  ReadLanes(t, pb, b);
  for (int i = 0; i < 4; ++i) r[i] = Op(a[i], b[i]);
  WriteLanes(t, pd, r);
  return kHandlerNext;
}
std::uint32_t Add32(std::uint32_t a, std::uint32_t b) { return a + b; }
std::uint32_t Sub32(std::uint32_t a, std::uint32_t b) { return a - b; }

std::uint32_t Normalize(CThread& t) {
  const std::uint32_t ps = t.Pop();
  const std::uint32_t pd = t.Pop();
  // r starts as zeros, so a zero vector writes four zero lanes instead of dividing by zero.
  Lanes s, r{};
  ReadLanes(t, ps, s);
  const float x = FromFixed(s[0]), y = FromFixed(s[1]), z = FromFixed(s[2]);
  const float sum = x * x + y * y + z * z;
  if (sum > 0.0f) {
    const float inverse = RefinedReciprocalSqrt(sum);
    r[0] = FixedResult(x * inverse);
    r[1] = FixedResult(y * inverse);
    r[2] = FixedResult(z * inverse);
    // sum / sqrt(sum) is the length, so the fourth lane returns it; the fourth source lane is
    // ignored. (3, 4, 0) gives 0.6, 0.8, 0 and 5.0.
    r[3] = FixedResult(sum * inverse);
  }
  WriteLanes(t, pd, r);
  return kHandlerNext;
}

// The scalar is on top and applies to all four lanes, the fourth included; dividing by a zero
// scalar writes four zeros.
template <std::uint32_t (*Op)(std::uint32_t, std::uint32_t)>
std::uint32_t ScalarLanes(CThread& t) {
  const std::uint32_t scalar = t.Pop();
  const std::uint32_t ps = t.Pop();
  const std::uint32_t pd = t.Pop();
  Lanes s, r;
  ReadLanes(t, ps, s);
  for (int i = 0; i < 4; ++i) r[i] = Op(s[i], scalar);
  WriteLanes(t, pd, r);
  return kHandlerNext;
}

}  // namespace

void RegisterFixedPointInstructions(InstructionTable& table) {
  table[0x43] = VectorAngle;
  table[0x44] = VectorLength;
  table[0x45] = RotateVector;
  table[0x46] = LerpInt;
  table[0x47] = LerpFixed;
  table[0x48] = Trig<Sin>;
  table[0x49] = Trig<Cos>;
  table[0x50] = Memory64<Add64>;
  table[0x51] = Memory64<Sub64>;
  table[0x52] = Memory64<Mul64>;
  table[0x53] = Memory64<DivideSigned64>;
  table[0x54] = Memory64<RemainderSigned64>;
  table[0x55] = PowFixed;
  table[0x56] = MulFixed;
  table[0x57] = DivFixed;
  table[0x58] = Lanewise<Add32>;
  table[0x59] = Lanewise<Sub32>;
  table[0x5A] = Lanewise<FixedProduct>;
  table[0x5B] = Lanewise<FixedQuotient>;
  table[0x5D] = Normalize;
  table[0x5E] = ScalarLanes<FixedProduct>;
  table[0x5F] = ScalarLanes<FixedQuotient>;
}

}  // namespace kve
