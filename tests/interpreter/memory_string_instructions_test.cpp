/*
 * Runs short assembled scripts through the interpreter and checks what its memory, string,
 * character, local heap, dialog, watch and dump instructions do. The tests build a program with
 * ScriptAssembler and pass it to RunProgram, whose outcome holds the remaining stack, the fatal
 * text and the boxes that were shown. Expected stacks are written bottom first, so results stand
 * in the order in which the script produced them. Line start rules, font hooks and the dump drawer
 * are installed through free functions before a run and reset after it, so that one test does not
 * affect the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/text_mode.h"
#include "interpreter/memory/memory_watch.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "tests/interpreter/program_runner.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::RunProgram;
using tools::Label;
using tools::Local;
using tools::ScriptAssembler;

// Gives literals of different types, such as 0x1AB and '"', the one operand type std::int64_t.
std::int64_t I(std::int64_t v) { return v; }

// Pushes a pointer to the text, kept in the code area behind a jump.
void PushText(ScriptAssembler& s, std::string_view text) {
  const Label data = s.NewLabel(), after = s.NewLabel();
  // The text bytes lie in the instruction stream, so without this jump the interpreter would run
  // into them as if they were code.
  s.Emit("jump", {after});
  s.Bind(data);
  s.String(text);
  s.Bind(after);
  s.Emit("push_code_pointer", {data});
}
// A 32-byte buffer among the locals at SP - 64 and one at SP - 32.
void PushBuffer(ScriptAssembler& s, std::uint32_t which) {
  // The offset is the distance below SP, and pushing values does not shift it: a buffer keeps its
  // offset while other operands wait on the stack. The script therefore needs at least 64 bytes of
  // locals.
  s.Emit("push_stack_pointer", {I(which == 0 ? 64 : 32)});
}
// Pushes 1 when the string at the top equals the text.
void PushEquals(ScriptAssembler& s, std::string_view text) {
  // The text goes on top of the string already there, and string_equal replaces both with its
  // result.
  PushText(s, text);
  s.Emit("string_equal");
}

// One script and the whole stack it must leave. Any value that an instruction leaves over has to
// be listed in expected too, because the stacks are compared in full.
struct Case {
  std::string name;
  std::function<void(ScriptAssembler&)> build;
  std::vector<std::uint32_t> expected;
};

void RunCases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    // 64 bytes of locals are exactly enough for the two buffers: SP - 64 to SP - 33 and SP - 32 to
    // SP - 1.
    const auto outcome = RunProgram(c.build, 64);
    EXPECT_EQ(outcome.fatal_message, "") << c.name;
    EXPECT_EQ(outcome.stack, c.expected) << c.name;
  }
}

TEST(MemoryStringInstructionsTest, ByteBlocks) {
  const Case cases[] = {
      {"copy, fill, compare",
       [](auto& s) {
         PushBuffer(s, 0);
         // The fill value is cut to its low byte: 0x1AB writes 0xAB ten times.
         s.Emit("push_i8", {I(10)}).Emit("push_i32", {I(0x1AB)}).Emit("fill_bytes");
         PushBuffer(s, 1);
         PushBuffer(s, 0);
         // The destination is pushed first, then the source, then the size.
         s.Emit("push_i8", {I(10)}).Emit("copy_bytes");
         PushBuffer(s, 0);
         PushBuffer(s, 1);
         s.Emit("push_i8", {I(10)}).Emit("compare_bytes");
         // Reads the first four bytes of buffer 1 as one 32-bit value, 0xABABABAB, which shows
         // that the copy arrived.
         s.Emit("push_local", {Local{2, 32}});
         PushBuffer(s, 1);
         // Clearing one byte of buffer 1 makes the buffers differ at their first byte, so the next
         // comparison gives 0.
         s.Emit("push_i8", {I(1)}).Emit("clear_bytes");
         PushBuffer(s, 0);
         PushBuffer(s, 1);
         s.Emit("push_i8", {I(10)}).Emit("compare_bytes");
         PushBuffer(s, 0);
         PushBuffer(s, 1);
         // Comparing zero bytes gives 1 even though the buffers differ.
         s.Emit("push_i8", {I(0)}).Emit("compare_bytes");
       },
       {1, 0xABABABAB, 0, 1}},
      {"elements",
       [](auto& s) {
         // The element is passed by address, so its value is first put into the local at SP - 4.
         s.Emit("push_i32", {I(0x0302)}).Emit("store_local", {Local{2, 4}});
         PushBuffer(s, 0);
         // The element size, 2, comes before the count, 3. The fill writes the bytes 02 03 02 03
         // 02 03, which read back as 0x03020302 from the first four and 0x0302 from the last two.
         // A size of 3 with a count of 2 would give other words.
         s.Emit("push_i8", {I(2)}).Emit("push_i8", {I(3)}).Emit("push_stack_pointer", {I(4)});
         s.Emit("fill_elements");
         s.Emit("push_local", {Local{2, 64}}).Emit("push_local", {Local{1, 60}});
         PushBuffer(s, 0);
         s.Emit("push_i8", {I(2)}).Emit("push_i8", {I(3)}).Emit("push_stack_pointer", {I(4)});
         s.Emit("find_element");
         // The searched element becomes 0x0009, which the buffer does not hold, so the second
         // search gives -1 where the first gave index 0.
         s.Emit("push_i8", {I(9)}).Emit("store_local", {Local{2, 4}});
         PushBuffer(s, 0);
         s.Emit("push_i8", {I(2)}).Emit("push_i8", {I(3)}).Emit("push_stack_pointer", {I(4)});
         s.Emit("find_element");
       },
       {0x03020302, 0x0302, 0, 0xFFFFFFFF}},
  };
  RunCases(cases);
}

TEST(MemoryStringInstructionsTest, Strings) {
  const Case cases[] = {
      {"find",
       [](auto& s) {
         PushText(s, "hello world");
         PushText(s, "world");
         s.Emit("find_string");
         PushText(s, "hello");
         PushText(s, "x");
         s.Emit("find_string");
         PushText(s, "日本語の文");
         PushText(s, "語");
         // Positions count bytes, not characters: two characters of three UTF-8 bytes each precede
         // the match, hence 6.
         s.Emit("find_string");
       },
       {6, 0xFFFFFFFF, 6}},
      {"replace",
       [](auto& s) {
         PushBuffer(s, 0);
         PushText(s, "a-b-c");
         PushText(s, "-");
         PushText(s, "+=");
         // Leaves the number of replacements, 2 here, and writes the longer result to the separate
         // destination buffer.
         s.Emit("replace_strings");
         PushBuffer(s, 0);
         PushEquals(s, "a+=b+=c");
       },
       {2, 1}},
      {"length, copy, concatenate",
       [](auto& s) {
         PushText(s, "abc");
         s.Emit("string_length");
         // A null pointer counts as a string of length 0 and causes no fatal error.
         s.Emit("push_i8", {I(0)}).Emit("string_length");
         PushBuffer(s, 1);
         PushText(s, "xyz");
         s.Emit("copy_string");
         PushBuffer(s, 0);
         PushText(s, "abc");
         PushBuffer(s, 1);
         // Takes the destination, the left part and the right part in that order; the right part
         // is the copy made in buffer 1.
         s.Emit("concat_strings");
         PushBuffer(s, 0);
         PushEquals(s, "abcxyz");
       },
       {3, 0, 1}},
      {"equality through UTF-16",
       [](auto& s) {
         PushText(s, "ab");
         PushEquals(s, "ab");
         PushText(s, "ab");
         PushEquals(s, "abc");
         // A null pointer as the first operand gives 0 and does not end the script.
         s.Emit("push_i8", {I(0)});
         PushEquals(s, "");
       },
       {1, 0, 0}},
      {"lower case and quotes",
       [](auto& s) {
         PushBuffer(s, 1);
         PushText(s, "AbC-Z");
         s.Emit("copy_string");
         PushBuffer(s, 1);
         // Works in place on the pointer it takes, which is why the text is first copied out of
         // the code area into buffer 1.
         s.Emit("lower_case");
         PushBuffer(s, 0);
         PushBuffer(s, 1);
         s.Emit("push_i8", {I('"')}).Emit("quote_string");
         PushBuffer(s, 0);
         PushEquals(s, "\"abc-z\"");
       },
       {1}},
      {"format with arguments below the pointers",
       [](auto& s) {
         PushText(s, "str");
         // Arguments are pushed in reverse: the value nearest to the two pointers, -5, feeds the
         // first conversion, and the string below it feeds the second.
         s.Emit("push_i8", {I(-5)});
         PushBuffer(s, 0);
         PushText(s, "%d:%s");
         s.Emit("format_string");
         PushBuffer(s, 0);
         PushEquals(s, "-5:str");
       },
       {1}},
  };
  RunCases(cases);
}

TEST(MemoryStringInstructionsTest, CharacterInfo) {
  // The first rule is asked about Unicode codes and the second about Shift-JIS codes; each accepts
  // the full stop of its own encoding.
  SetLineStartRules([](std::uint32_t code) { return code == 0x3002; },
                    [](std::uint32_t code) { return code == 0x8142; });
  const Case cases[] = {
      {"ASCII",
       [](auto& s) {
         PushText(s, "Ab");
         // Leaves four values: the length in bytes, the character code, 1 for a multi-byte
         // character, and the answer of the line start rule.
         s.Emit("char_info");
       },
       {1, 'A', 0, 0}},
      {"UTF-8",
       [](auto& s) {
         PushText(s, "あ");
         s.Emit("char_info");
       },
       {3, 0x3042, 1, 0}},
      {"UTF-8 full stop",
       [](auto& s) {
         PushText(s, "。x");
         s.Emit("char_info");
       },
       {3, 0x3002, 1, 1}},
      {"Shift-JIS full stop",
       [](auto& s) {
         PushText(s, "\x81\x42");
         // The second byte, 0x42, would be 'B' by itself; after the lead byte 0x81 it belongs to
         // the same character, so the length is 2 and the code 0x8142.
         s.Emit("char_info");
       },
       {2, 0x8142, 1, 1}},
  };
  RunCases(cases);
  SetLineStartRules(nullptr, nullptr);
}

TEST(MemoryStringInstructionsTest, LocalHeap) {
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        s.Emit("push_i8", {I(16)}).Emit("alloc_local");
        s.Emit("store_local", {Local{2, 4}});
        // The pointer is pushed before the value here; free_local later leaves 1 for the released
        // block.
        s.Emit("push_local", {Local{2, 4}}).Emit("push_i32", {I(0x55)}).Emit("store", {I(2)});
        s.Emit("push_local", {Local{2, 4}}).Emit("load", {I(2)});
        s.Emit("push_local", {Local{2, 4}}).Emit("free_local");
      },
      8);
  ASSERT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{0x55, 1}));

  struct Fatal {
    std::string name;
    std::function<void(ScriptAssembler&)> build;
    std::string message;
  };
  const Fatal cases[] = {
      {"free a pointer of another space",
       [](auto& s) { s.Emit("push_i32", {I(0x20000000)}).Emit("free_local"); },
       "指定されたポインタ [ $20000000 ] はローカルメモリのポインタではありません"},
      {"free what was never allocated",
       [](auto& s) { s.Emit("push_i32", {I(0x30000010)}).Emit("free_local"); },
       "指定されたローカルメモリのポインタは解放できません"},
      {"copy beyond the memory",
       [](auto& s) {
         PushBuffer(s, 0);
         PushBuffer(s, 1);
         s.Emit("push_i32", {I(0x1000)}).Emit("copy_bytes");
       },
       "にアクセスしようとしました"},
  };
  for (const Fatal& c : cases) {
    // Just the end of the message is compared, so whatever the interpreter puts before it stays
    // out of the test.
    EXPECT_TRUE(EndsWith(RunProgram(c.build, 64).fatal_message, c.message)) << c.name;
  }
}

TEST(MemoryStringInstructionsTest, ServiceInstructions) {
  // Yes/No box: the default button follows the flag, Yes gives 1.
  const auto yes = RunProgram(
      [](ScriptAssembler& s) {
        PushText(s, "Sure?");
        s.Emit("push_i8", {I(0)}).Emit("yes_no_box");
      },
      0, nullptr, kBoxAnswerYes);
  EXPECT_EQ(yes.stack, std::vector<std::uint32_t>{1});
  ASSERT_EQ(yes.boxes.size(), 1u);
  EXPECT_EQ(yes.boxes[0].text, "Sure?");
  EXPECT_EQ(yes.boxes[0].caption, "確認");
  EXPECT_EQ(yes.boxes[0].flags, 0x1124u);

  // The debug displays continue on OK and quit on Cancel.
  const auto number = RunProgram([](ScriptAssembler& s) {
    // The 2 is pushed after the box to prove that the script went on; debug_number itself leaves
    // nothing.
    s.Emit("push_i8", {I(-1)}).Emit("debug_number").Emit("push_i8", {I(2)});
  });
  EXPECT_EQ(number.stack, std::vector<std::uint32_t>{2});
  ASSERT_EQ(number.boxes.size(), 1u);
  EXPECT_TRUE(EndsWith(number.boxes[0].text, "Number : -1 ( $ffffffff )"));
  EXPECT_EQ(number.boxes[0].caption, "数値の表示");
  const auto cancelled =
      RunProgram([](ScriptAssembler& s) { s.Emit("push_i8", {I(0)}).Emit("debug_string"); }, 0,
                 nullptr, kBoxAnswerCancel);
  EXPECT_EQ(cancelled.result, kHandlerQuit);
  EXPECT_TRUE(EndsWith(cancelled.boxes[0].text, "<Null Pointer ( Address : $00000000 )>"));

  // The dump of 17 bytes has two lines, the second with one byte.
  const auto dump = RunProgram([](ScriptAssembler& s) {
    PushText(s, "T");
    PushText(s, "0123456789ABCDE\tZ");
    s.Emit("push_i8", {I(17)}).Emit("dump_memory");
  });
  ASSERT_EQ(dump.boxes.size(), 1u);
  // The first line holds 16 bytes, and its tab (09) appears as a space in the text column. The
  // short second line is not padded: its text follows 5A after two spaces.
  EXPECT_EQ(dump.boxes[0].text,
            "T\n\n\n0x0000 : 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 09  0123456789ABCDE "
            "\n0x0010 : 5A  Z");
  EXPECT_EQ(dump.boxes[0].caption, "メモリのダンプ");
  const auto bad_dump = RunProgram([](ScriptAssembler& s) {
    PushText(s, "T");
    PushText(s, "x");
    s.Emit("push_i32", {I(1025)}).Emit("dump_memory");
  });
  EXPECT_TRUE(EndsWith(bad_dump.fatal_message, "無効なダンプサイズ [ 1025 ] が指定されました"));

  // Unconnected services answer neutrally.
  const auto neutral = RunProgram(
      [](ScriptAssembler& s) {
        s.Emit("push_i8", {I(1)}).Emit("object_count");
        PushText(s, "clip");
        s.Emit("set_clipboard");
        s.Emit("push_stack_pointer", {I(32)});
        PushText(s, "title");
        s.Emit("choose_font");
      },
      32);
  EXPECT_EQ(neutral.stack, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(MemoryStringInstructionsTest, FontChoiceCopiesTheChosenFace) {
  // Faces are offered for charset 128 alone, so a filled list in the dialog shows that the
  // instruction asked for that charset.
  SetFontFaceLister([](std::uint32_t charset) {
    return charset == 128 ? std::vector<std::string>{"Gothic", "Mincho"}
                          : std::vector<std::string>{};
  });
  std::string shown;
  SetListSelectionDialog([&](std::string_view, std::string_view prompt, std::string_view items) {
    shown = std::string(prompt) + "|" + std::string(items);
    return std::optional<std::string>("Mincho");
  });
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        s.Emit("push_stack_pointer", {I(32)});
        PushText(s, "title");
        s.Emit("choose_font");
        s.Emit("push_stack_pointer", {I(32)});
        PushEquals(s, "Mincho");
      },
      32);
  // The first 1 is the answer of choose_font, the second confirms that the chosen name was written
  // into the buffer.
  EXPECT_EQ(outcome.stack, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(shown, "フォントを選択してください|Gothic\nMincho");
  // The dialog hook refers to the local string shown, so it must not stay installed once the test
  // returns.
  SetFontFaceLister(nullptr);
  SetListSelectionDialog(nullptr);
}

// In watch mode the writing instructions report writes into a watched region; the others and
// writes beside the region do not.
TEST(MemoryStringInstructionsTest, WatchedWrites) {
  const auto outcome = RunProgram(
      [](ScriptAssembler& s) {
        s.Emit("push_i8", {I(1)}).Emit("memory_watch");
        // With 32 bytes of locals from $20000000, SP is $20000020 and the region covers $20000010
        // to $20000013.
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(4)});
        PushText(s, "area");
        s.Emit("watch_region");
        // Starts at $20000014, the first address behind the region.
        s.Emit("push_stack_pointer", {I(12)}).Emit("push_i8", {I(1)}).Emit("store", {I(0)});
        // Covers $2000000C to $2000000F and stops just before the region.
        s.Emit("push_stack_pointer", {I(20)}).Emit("push_i8", {I(4)}).Emit("clear_bytes");
        // Covers $2000000E to $20000011, so its last two bytes fall into the region. The box
        // reports the start of the write, not the first watched byte.
        s.Emit("push_stack_pointer", {I(18)}).Emit("push_i8", {I(4)}).Emit("clear_bytes");
        // Writes at the start of the region while the watch is on, yet shows no box.
        s.Emit("push_stack_pointer", {I(16)}).Emit("store_typed", {tools::Typed{2, 1}});
        s.Emit("push_i8", {I(0)}).Emit("memory_watch");
        // Hits the region as well, but the watch has been switched off by then.
        s.Emit("push_stack_pointer", {I(16)}).Emit("push_i8", {I(1)}).Emit("store", {I(0)});
      },
      32);
  // Comes before the checks because a failing ASSERT leaves the test at once and would skip it.
  SetMemoryWatchMode(false);
  FreeWatchedRegions();
  EXPECT_EQ(outcome.fatal_message, "");
  EXPECT_EQ(outcome.stack, std::vector<std::uint32_t>{1});
  ASSERT_EQ(outcome.boxes.size(), 1u);  // only the clear that overlaps
  EXPECT_NE(outcome.boxes[0].text.find("accessed address : $2000000E"), std::string::npos);
}

TEST(MemoryStringInstructionsTest, HexDumpIntoABitmap) {
  std::vector<std::string> calls;
  // Stands in for the real drawing: it records its arguments and picks the refusal from the size
  // or the bitmap, so each result can be matched to its fatal text.
  SetMemoryDumpDrawer([&](std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                          std::span<const std::uint8_t> data, std::int32_t size, std::uint32_t) {
    calls.push_back(std::to_string(bitmap) + "," + std::to_string(x) + "," + std::to_string(y) +
                    "," + std::to_string(data.size()) + "," + std::to_string(size));
    if (size == 99) return DumpResult::kFontSizeRefused;
    if (bitmap == 7) return DumpResult::kBitmapEmpty;
    return DumpResult::kDumpDrawn;
  });
  struct Case {
    std::int64_t bitmap, n, size;
    std::string message;
  };
  const Case cases[] = {
      {3, 4, 12, ""},
      {3, 0, 12, "無効なデータサイズ [ 0 ] が指定されました"},
      {3, 1025, 12, "無効なデータサイズ [ 1025 ] が指定されました"},
      {3, 4, 99, "指定されたフォントサイズ [ 99 ] は無効です"},
      {7, 4, 12, "指定されたビットマップ [ 7 ] は存在しません"},
      {16384, 4, 12, "16384"},
  };
  for (const Case& c : cases) {
    const auto outcome = RunProgram([&](ScriptAssembler& s) {
      s.Emit("push_i32", {c.bitmap}).Emit("push_i8", {I(10)}).Emit("push_i8", {I(20)});
      PushText(s, "abcdefgh");
      s.Emit("push_i32", {c.n}).Emit("push_i32", {c.size}).Emit("push_i8", {I(-1)});
      s.Emit("hex_dump");
    });
    if (c.message.empty()) {
      EXPECT_EQ(outcome.fatal_message, "");
    } else {
      EXPECT_NE(outcome.fatal_message.find(c.message), std::string::npos)
          << c.message << outcome.fatal_message;
    }
  }
  SetMemoryDumpDrawer(nullptr);
  ASSERT_FALSE(calls.empty());
  // The data has 4 bytes although the text has 8, so the drawer receives just the requested part.
  EXPECT_EQ(calls[0], "3,10,20,4,12");
}

}  // namespace
}  // namespace kve
