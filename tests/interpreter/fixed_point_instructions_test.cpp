/*
 * These tests assemble short scripts around one instruction and compare the words left on the
 * evaluation stack with a table of expected results. Scalar operands are pushed directly. The
 * 64-bit and vector instructions take pointers, so their tests write the operands into slots among
 * the locals, push the slot addresses with the destination first, and then push the destination's
 * words to make them visible in the outcome. Fractions are 16.16 fixed point, where 0x10000 is
 * 1.0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::RunProgram;
using tools::Local;
using tools::ScriptAssembler;

// Makes unsigned 64-bit halves signed; inside a braced Lanes list the conversion would otherwise
// be a narrowing error.
std::int64_t I(std::int64_t v) { return v; }
// Keeps the low 32 bits, so a negative result compares as its stack word: U(-0x8000) is
// 0xFFFF8000.
std::uint32_t U(std::int64_t v) { return static_cast<std::uint32_t>(v); }

using Lanes = std::array<std::int64_t, 4>;

// Three 16-byte slots among the locals: A at SP - 64, B at SP - 48, D at SP - 32.
constexpr std::uint32_t kA = 64, kB = 48, kD = 32;

// Lane i goes to SP - (slot - 4 * i), so lane 0 has the lowest address. For kA the lanes lie at SP
// - 64, SP - 60, SP - 56 and SP - 52.
void StoreLanes(ScriptAssembler& s, std::uint32_t slot, const Lanes& lanes) {
  for (std::uint32_t i = 0; i < 4; ++i) {
    s.Emit("push_i32", {lanes[i]}).Emit("store_local", {Local{2, slot - 4 * i}});
  }
}
void PushLanes(ScriptAssembler& s, std::uint32_t slot) {
  for (std::uint32_t i = 0; i < 4; ++i) s.Emit("push_local", {Local{2, slot - 4 * i}});
}
void PushSlot(ScriptAssembler& s, std::uint32_t slot) {
  s.Emit("push_stack_pointer", {std::int64_t{slot}});
}

TEST(FixedPointInstructionsTest, ScalarResults) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> arguments;
    const char* mnemonic;
    std::uint32_t expected;
  };
  // lerp_int takes a, b, t and d: 0 + 10 * 1 / 2 is 5.0, or 0x50000. Results too large for the
  // format come out as 0x80000000, as 256.0 to the power 4.0 does. Angles are degrees in 16.16,
  // while vector components and lengths are plain integers.
  const Case cases[] = {
      {"lerp of integers", {0, 10, 1, 2}, "lerp_int", 0x50000},
      {"lerp with d = 0 gives a", {3, 10, 1, 0}, "lerp_int", 0x30000},
      {"lerp clamps t", {0, 10, 5, 2}, "lerp_int", 0xA0000},
      {"lerp beyond the integer range", {INT32_MIN, INT32_MAX, 1, 1}, "lerp_int", 0x80000000},
      {"fixed lerp above 1 gives b", {0x10000, 0x20000, 0x18000}, "lerp_fixed", 0x20000},
      {"2.99995 comes out as 3.0", {0, 0x2FFFD, 0x10000}, "lerp_fixed", 0x30000},
      {"a small fraction is cleared", {0x10020, 0x50000, 0}, "lerp_fixed", 0x10000},
      {"sin 90", {90 << 16}, "sin", 0x10000},
      {"cos 180", {180 << 16}, "cos", U(-0x10000)},
      {"fixed product", {0x18000, 0x20000}, "mul_fixed", 0x30000},
      {"negative fixed product", {-0x10000, 0x8000}, "mul_fixed", U(-0x8000)},
      {"fixed quotient", {0x30000, 0x20000}, "div_fixed", 0x18000},
      {"fixed quotient by 0", {0x30000, 0}, "div_fixed", 0},
      {"power", {0x20000, 0x30000}, "pow_fixed", 0x80000},
      {"power beyond the integer range", {0x1000000, 0x40000}, "pow_fixed", 0x80000000},
      {"length", {3, 4, 0}, "vector_length", 5},
      {"length beyond the integer range",
       {INT32_MAX, INT32_MAX, INT32_MAX},
       "vector_length",
       0x80000000},
      {"angle of +x", {5, 0}, "vector_angle", 0},
      {"angle of +y", {0, 5}, "vector_angle", 90 << 16},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram([&](ScriptAssembler& s) {
      for (std::int64_t a : c.arguments) s.Emit("push_i32", {a});
      s.Emit(c.mnemonic);
    });
    EXPECT_EQ(outcome.fatal_message, "") << c.name;
    // Comparing the whole stack also proves that the operands were consumed and only one word was
    // pushed.
    EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{c.expected}) << c.name;
  }
}

TEST(FixedPointInstructionsTest, SixtyFourBitValuesInMemory) {
  struct Case {
    const char* mnemonic;
    std::int64_t a, b;
    std::uint64_t expected;
  };
  // Sums and products wrap at 64 bits: 2^32 * (2^32 + 1) leaves 2^32. Division truncates toward
  // zero, so -7 / 2 is -3 with remainder -1. A zero divisor gives 0x8000000000000000 as quotient
  // and as remainder.
  const Case cases[] = {
      {"add64", 0xFFFFFFFF, 1, 0x100000000},
      {"sub64", 0, 1, ~std::uint64_t{0}},
      {"mul64", 0x100000000, 0x100000001, 0x100000000},
      {"div64", -7, 2, static_cast<std::uint64_t>(-3)},
      {"div64", 7, 0, 0x8000000000000000},
      {"div64", INT64_MIN, -1, 0x8000000000000000},
      {"mod64", -7, 2, static_cast<std::uint64_t>(-1)},
      {"mod64", 7, 0, 0x8000000000000000},
      {"mod64", INT64_MIN, -1, 0},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram(
        [&](ScriptAssembler& s) {
          const auto a = static_cast<std::uint64_t>(c.a), b = static_cast<std::uint64_t>(c.b);
          // One slot holds both operands, low word first: a in lanes 0 and 1, b in lanes 2 and 3.
          // That puts b 8 bytes above a, at kA - 8.
          StoreLanes(s, kA, {I(a & 0xFFFFFFFF), I(a >> 32), I(b & 0xFFFFFFFF), I(b >> 32)});
          PushSlot(s, kD);
          PushSlot(s, kA);
          PushSlot(s, kA - 8);
          s.Emit(c.mnemonic);
          s.Emit("push_local", {Local{2, kD}}).Emit("push_local", {Local{2, kD - 4}});
        },
        64);
    EXPECT_EQ(outcome.stack,
              (std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.expected),
                                          static_cast<std::uint32_t>(c.expected >> 32)}))
        << c.mnemonic << " " << c.a << " " << c.b;
  }
}

TEST(FixedPointInstructionsTest, FourLaneVectors) {
  struct Case {
    std::string name;
    const char* mnemonic;
    Lanes a, b;
    // Zero or more is pushed as the operand itself; -2 pushes neither a second vector nor a
    // scalar.
    std::int64_t scalar;  // -1: two vectors
    Lanes expected;
  };
  // normalize leaves the length in the fourth lane: (3.0, 4.0, 0) gives 0.6, 0.8, 0 and 5.0. A
  // zero vector gives four zeros, even when its fourth lane was 7.
  const Case cases[] = {
      {"add", "add4", {1, 2, 3, 4}, {10, 20, 30, -4}, -1, {11, 22, 33, 0}},
      {"sub", "sub4", {1, 2, 3, 4}, {10, 20, 30, -4}, -1, {-9, -18, -27, 8}},
      {"multiply",
       "mul4",
       {0x20000, -0x10000, 0x8000, 0},
       {0x8000, 0x30000, 0x8000, 5},
       -1,
       {0x10000, -0x30000, 0x4000, 0}},
      {"divide clears lanes with a zero divisor",
       "div4",
       {0x30000, 0x10000, 0x40000, 0x10000},
       {0x20000, 0, 0x10000, 0},
       -1,
       {0x18000, 0, 0x40000, 0}},
      {"scale",
       "scale4",
       {0x20000, 0x10000, -0x10000, 4},
       {},
       0x18000,
       {0x30000, 0x18000, -0x18000, 6}},
      {"divide by a scalar",
       "div4_scalar",
       {0x30000, 0x10000, 0, 0x20000},
       {},
       0x20000,
       {0x18000, 0x8000, 0, 0x10000}},
      {"divide by 0 clears everything", "div4_scalar", {1, 2, 3, 4}, {}, 0, {0, 0, 0, 0}},
      {"normalise a zero vector", "normalize", {0, 0, 0, 7}, {}, -2, {0, 0, 0, 0}},
      {"normalise (3, 4, 0)",
       "normalize",
       {0x30000, 0x40000, 0, 0},
       {},
       -2,
       {0x9999, 0xCCCC, 0, 0x50000}},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram(
        [&](ScriptAssembler& s) {
          // The destination starts as -1, so an expected 0 must really have been written by the
          // instruction.
          StoreLanes(s, kD, {-1, -1, -1, -1});
          StoreLanes(s, kA, c.a);
          StoreLanes(s, kB, c.b);
          PushSlot(s, kD);
          PushSlot(s, kA);
          if (c.scalar == -1) PushSlot(s, kB);
          if (c.scalar >= 0) s.Emit("push_i32", {c.scalar});
          s.Emit(c.mnemonic);
          PushLanes(s, kD);
        },
        64);
    std::vector<std::uint32_t> expected;
    for (std::int64_t v : c.expected) expected.push_back(U(v));
    // Only a normalize case with a nonzero x gets the tolerance of 16 units, about 0.00024; the
    // zero vector must match exactly.
    if (std::string(c.mnemonic) == "normalize" && c.a[0] != 0) {
      // The reciprocal estimate may leave the last bits off.
      ASSERT_EQ(outcome.stack.size(), 4u);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(static_cast<std::int32_t>(outcome.stack[i]),
                    static_cast<std::int32_t>(expected[i]), 16)
            << i;
      }
      continue;
    }
    EXPECT_EQ(outcome.stack, expected) << c.name;
  }
}

TEST(FixedPointInstructionsTest, RotationKeepsTheFourthElement) {
  struct Case {
    Lanes vector;
    std::int64_t ax, ay, az;
    Lanes expected;
  };
  // A quarter turn about z takes +x to +y, about x takes +y to +z, and about y takes +z to +x. The
  // fourth element stays at the destination's -1; the source's 77 is not copied.
  const Case cases[] = {
      {{100, 0, 0, 77}, 0, 0, 90 << 16, {0, 100, 0, -1}},
      {{0, 100, 0, 77}, 90 << 16, 0, 0, {0, 0, 100, -1}},
      {{0, 0, 100, 77}, 0, 90 << 16, 0, {100, 0, 0, -1}},
      {{10, 20, 30, 77}, 0, 0, 0, {10, 20, 30, -1}},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram(
        [&](ScriptAssembler& s) {
          StoreLanes(s, kD, {-1, -1, -1, -1});
          StoreLanes(s, kA, c.vector);
          PushSlot(s, kD);
          PushSlot(s, kA);
          s.Emit("push_i32", {c.ax}).Emit("push_i32", {c.ay}).Emit("push_i32", {c.az});
          s.Emit("rotate_vector");
          PushLanes(s, kD);
        },
        64);
    std::vector<std::uint32_t> expected;
    for (std::int64_t v : c.expected) expected.push_back(U(v));
    EXPECT_EQ(outcome.stack, expected) << c.ax << " " << c.ay << " " << c.az;
  }
}

}  // namespace
}  // namespace kve
