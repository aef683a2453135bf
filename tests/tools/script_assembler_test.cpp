/*
 * Checks that script instructions turn into exact bytes and that those bytes turn back into
 * readable text. An assembler collects instructions and data in order, labels may be used before
 * they are bound, and Finish fills in the distances and returns the code. Some mistakes are
 * therefore reported at the call that makes them, while label mistakes may surface only in Finish.
 * The last tests walk the encoding table that lists the instructions, looking for clashes and for
 * entries the disassembler does not name alike.
 */
#include "tools/script_assembler.h"

#include <gtest/gtest.h>

#include <set>

#include "tools/script_disassembler.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ScriptAssemblerTest, MediationCodeAssemblesByteForByte) {
  ScriptAssembler assembler;
  const Label program = assembler.NewLabel();
  assembler.Emit("push_code_offset", {program}).Emit("call_stack").Emit("return_user");
  // Pads the 6 bytes of code with zeros up to 16, so the label bound next gets the offset 0x0010
  // seen in the first instruction.
  assembler.Align(16);
  assembler.Bind(program);
  const Bytes code = assembler.Finish();
  EXPECT_EQ(code, (Bytes{0x06, 0x10, 0x00, 0x16, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The image puts 16 bytes ahead of the 16 bytes of code, 32 in all.
  EXPECT_EQ(MakeProgramImage(code).size(), 32u);
  EXPECT_EQ(MakeProgramImage(code)[0], 16);
  EXPECT_EQ(MakeProgramImage(code)[4], 16);
}

TEST(ScriptAssemblerTest, LabelsCountFromTheInstructionStart) {
  ScriptAssembler assembler;
  const Label back = assembler.NewLabel();
  const Label ahead = assembler.NewLabel();
  assembler.Bind(back);
  assembler.Emit("push_i8", {std::int64_t{1}});                                         // 0..1
  assembler.Emit("branch_compare_imm", {std::int64_t{0x80}, ahead, std::int64_t{-1}});  // 2..6
  assembler.Emit("jump", {back});                                                       // 7..9
  assembler.Emit("branch_if_to", {std::int64_t{1}, ahead});                             // 10..13
  assembler.Bind(ahead);
  const Bytes code = assembler.Finish();
  // Distances run from the first byte of the instruction, not from its end. The label ahead is at
  // 14: from 2 that is 12 (0x0C), from 10 it is 4. The jump back from 7 to 0 is -7, stored as
  // 0xFFF9 low byte first. In 0x09 the bit 0x08 accompanies condition 1 in the form with a target.
  EXPECT_EQ(code, (Bytes{0x00, 0x01, 0x37, 0x80, 0x0C, 0x00, 0x7F, 0x13, 0xF9, 0xFF, 0x15, 0x09,
                         0x04, 0x00}));
}

TEST(ScriptAssemblerTest, OperandEncodings) {
  struct Case {
    const char* mnemonic;
    std::vector<Operand> operands;
    Bytes expected;
  };
  // Plain numbers take 7 bits a byte, lowest first, with 0x80 for "more follows" and 0x40 of the
  // last byte as sign. So 63 fits one byte, but 64 needs C0 00 to stay positive. A Typed has its
  // width in the low two bits: value 1 at width 1 is 1 * 4 + 1 = 5. A Local has the width in the
  // top two bits of 16: offset 8 at width 2 is 0x8008. A list of two locals starts with 1, its
  // count less one.
  const Case cases[] = {
      {"add_imm", {std::int64_t{-1}}, {0x2C, 0x7F}},
      {"add_imm", {std::int64_t{63}}, {0x2C, 0x3F}},
      {"add_imm", {std::int64_t{64}}, {0x2C, 0xC0, 0x00}},
      {"add_imm", {std::int64_t{128}}, {0x2C, 0x80, 0x01}},
      {"add_imm", {std::int64_t{-65}}, {0x2C, 0xBF, 0x7F}},
      {"store_typed", {Typed{kWidth16, 1}}, {0x0D, 0x05}},
      {"store_typed", {Typed{3, -1}}, {0x0D, 0x7F}},
      {"push_i32", {std::int64_t{-2}}, {0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"push_local", {Local{kWidth32, 8}}, {0x19, 0x08, 0x80}},
      {"store_local_typed", {std::int64_t{4}, Typed{kWidth8, 2}}, {0x0E, 0x04, 0x00, 0x08}},
      {"push_locals",
       {LocalList{{Local{kWidth8, 1}, Local{kWidth16, 2}}}},
       {0xE3, 0x01, 0x01, 0x00, 0x02, 0x40}},
      {"call_user", {std::int64_t{239}}, {0xFF, 0xEF}},
      {"register_user", {}, {0xFF, 0xF0}},
      {"block_create", {}, {0x7F, 0x80}},
  };
  for (const Case& c : cases) {
    ScriptAssembler assembler;
    // The operands are passed as braced lists, whose length is fixed in the source, so each count
    // needs its own call. The default branch reads two operands; a case with three would lose the
    // last.
    switch (c.operands.size()) {
      case 0:
        assembler.Emit(c.mnemonic);
        break;
      case 1:
        assembler.Emit(c.mnemonic, {c.operands[0]});
        break;
      default:
        assembler.Emit(c.mnemonic, {c.operands[0], c.operands[1]});
    }
    EXPECT_EQ(assembler.Finish(), c.expected) << c.mnemonic;
  }
}

TEST(ScriptAssemblerTest, SpecialFormsAndData) {
  ScriptAssembler assembler;
  const std::int32_t values[] = {1, -1, 300};
  assembler.PushVarList(values);
  const std::uint8_t raw[] = {9, 8};
  assembler.CopyCodeBytes(raw);
  assembler.EmitGroup(0x80, 0x4C);
  assembler.String("ab").U16(0x1234).U32(0xA1B2C3D4);
  // The two counts differ: three values are announced as 2, one less, but two copied bytes as 2.
  // The value 300 becomes AC 02. Strings end in a zero byte, and wider numbers go low byte first.
  EXPECT_EQ(assembler.Finish(),
            (Bytes{0x03, 0x02, 0x01, 0x7F, 0xAC, 0x02, 0x0B, 0x02, 9,    8,   0x80,
                   0x4C, 'a',  'b',  0,    0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(ScriptAssemblerTest, MisuseIsReported) {
  {
    ScriptAssembler assembler;
    const Label nowhere = assembler.NewLabel();
    // Using an unbound label is accepted here, as it may still be bound later; only Finish can
    // tell that it never was.
    assembler.Emit("jump", {nowhere});
    EXPECT_THROW(assembler.Finish(), AssemblerError);
  }
  {
    ScriptAssembler assembler;
    const Label far = assembler.NewLabel();
    assembler.Emit("jump", {far});
    // Puts the label 40003 bytes from the jump, beyond the 32767 that a signed 16-bit distance can
    // reach.
    assembler.Bytes(Bytes(40000));
    assembler.Bind(far);
    EXPECT_THROW(assembler.Finish(), AssemblerError);
  }
  ScriptAssembler assembler;
  EXPECT_THROW(assembler.Emit("no_such_thing"), AssemblerError);
  EXPECT_THROW(assembler.Emit("push_i8", {std::int64_t{300}}), AssemblerError);
  EXPECT_THROW(assembler.Emit("push_i8"), AssemblerError);
  // 239 is the last number that fits: it encodes as 0xFF 0xEF, and the next second byte, 0xF0,
  // already belongs to register_user.
  EXPECT_THROW(assembler.Emit("call_user", {std::int64_t{240}}), AssemblerError);
  EXPECT_THROW(assembler.Emit("store_typed", {std::int64_t{1}}), AssemblerError);
  EXPECT_THROW(assembler.Emit("push_var_list"), AssemblerError);
  EXPECT_THROW(assembler.EmitGroup(0x42, 0), AssemblerError);
  const Label label = assembler.NewLabel();
  assembler.Bind(label);
  EXPECT_THROW(assembler.Bind(label), AssemblerError);
}

TEST(ScriptAssemblerTest, EncodingTableHasNoDuplicateKeys) {
  std::set<std::pair<int, int>> keys;
  std::set<std::string_view> names;
  for (const InstructionEncoding& encoding : InstructionEncodings()) {
    EXPECT_TRUE(names.insert(encoding.mnemonic).second) << encoding.mnemonic;
    // branch_if and branch_if_to share this opcode and differ in their operand, so the key check
    // would report them. Their names are still checked above.
    if (encoding.first == 0x15) continue;  // one opcode, two operand forms
    EXPECT_TRUE(keys.insert({encoding.first, encoding.second}).second) << encoding.mnemonic;
  }
}

TEST(ScriptAssemblerTest, DisassemblerShowsMnemonicsAndTargets) {
  ScriptAssembler assembler;
  const Label target = assembler.NewLabel();
  assembler.Emit("push_code_offset", {target});
  assembler.Emit("call_stack");
  assembler.Emit("add_imm", {std::int64_t{-5}});
  assembler.Emit("call_user", {std::int64_t{3}});
  assembler.Emit("branch_if", {std::int64_t{2}});
  assembler.Bind(target);
  assembler.Emit("ret");
  assembler.Byte(0x07);
  assembler.Byte(0x02);  // an operand cut off by the end
  // The addresses add up the instruction lengths: 3, 1, 2, 2 and 2 bytes put ret at 000A, which is
  // also the target shown for the label. Bytes that do not form a whole instruction are listed one
  // at a time.
  EXPECT_EQ(Disassemble(assembler.Finish()),
            "0000: push_code_offset -> 000A\n"
            "0003: call_stack\n"
            "0004: add_imm -5\n"
            "0006: call_user 3\n"
            "0008: branch_if 2\n"
            "000A: ret\n"
            "000B: .byte $07\n"
            "000C: .byte $02\n");
}

TEST(ScriptAssemblerTest, EveryTableEntryDisassemblesToItsMnemonic) {
  for (const InstructionEncoding& encoding : InstructionEncodings()) {
    // These two are followed by a count and that much data, which the operand loop below does not
    // build; PushVarList and CopyCodeBytes write them.
    if (encoding.first == 0x03 || encoding.first == 0x0B) continue;
    Bytes code{encoding.first};
    if (encoding.second != kSingleByte) code.push_back(static_cast<std::uint8_t>(encoding.second));
    for (OperandKind kind : encoding.operands) {
      // The first kNone ends the operands of an entry.
      if (kind == OperandKind::kNone) break;
      switch (kind) {
        case OperandKind::kCondRel:
          // The bit 0x08 selects the form with a target, so two bytes of distance must follow it.
          code.insert(code.end(), {0x08, 0, 0});
          break;
        case OperandKind::kLocList:
          // A count byte of 0 stands for one local, which takes the other two bytes.
          code.insert(code.end(), {0, 0, 0});
          break;
        case OperandKind::kI16:
        case OperandKind::kU16:
        case OperandKind::kOff16:
        case OperandKind::kRel16:
        case OperandKind::kLoc:
          code.insert(code.end(), {0, 0});
          break;
        case OperandKind::kI32:
        case OperandKind::kU32:
          code.insert(code.end(), 4, 0);
          break;
        case OperandKind::kI64:
          code.insert(code.end(), 8, 0);
          break;
        default:
          // One zero byte is also a complete number in the 7-bit encoding.
          code.push_back(0);
      }
    }
    const std::string text = Disassemble(code);
    EXPECT_EQ(text.rfind("0000: " + std::string(encoding.mnemonic), 0), 0u) << text;
    // A single line means that the instruction used up all its bytes; operands of the wrong length
    // would leave some over as further lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
}  // namespace kve::tools
