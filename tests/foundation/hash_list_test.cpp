/*
 * Checks the eight-byte file digest and the reader of hash list files. The digest is compared with
 * a plain byte loop that serves as its definition, over random lengths, offsets and start states,
 * and then through whole files on disk. The list tests assemble files byte by byte, write them to
 * a temporary folder and read them into a shared table, which the fixture frees after each test. A
 * failed read must leave the table of the last good read in place.
 */
#include "foundation/containers/hash_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/containers/file_hash_forms.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

// The digest starts from an all-zero state and has no closing step, so the state after the last
// update is the digest itself.
FileHash HashOf(const std::string& bytes) {
  FileHash state{};
  UpdateFileHash(state, bytes.data(), bytes.size());
  return state;
}

TEST(FileHash, DigestsOfShortTexts) {
  // With no bytes to take in, the start state comes back unchanged.
  EXPECT_EQ(HashOf(""), (FileHash{0, 0, 0, 0, 0, 0, 0, 0}));
  // s runs 0x61, 0x58AB, 0x50B406.
  EXPECT_EQ(HashOf("abc"), (FileHash{0x06, 0xB4, 0x50, 0x00, 0x12, 0xCC, 0x26, 0x60}));
  // Bytes count unsigned, and the state carries over between calls.
  const std::string bytes = "\xFF\x80 in two parts \xE3\x81\x82";
  FileHash state{};
  // The cut falls after the fifth byte, so the second call starts away from any eight-byte step.
  UpdateFileHash(state, bytes.data(), 5);
  UpdateFileHash(state, bytes.data() + 5, bytes.size() - 5);
  EXPECT_EQ(state, HashOf(bytes));
  EXPECT_NE(state, HashOf(bytes.substr(1)));
}

// The digest's definition, one byte at a time.
FileHash ByteLoop(FileHash state, const std::uint8_t* p, std::size_t size) {
  // The first four digest bytes are the running value s, lowest byte first. Reading it back from
  // there lets an update go on where the last one stopped.
  std::uint32_t s =
      state[0] | (state[1] << 8) | (state[2] << 16) | (static_cast<std::uint32_t>(state[3]) << 24);
  for (std::size_t i = 0; i < size; ++i) {
    // Unsigned 32-bit arithmetic, so the product wraps by design. For abc: 0x61, then 0x61 * 233 +
    // 0x62 = 0x58AB, then 0x50B406.
    s = s * 233u + p[i];
    // Bytes 4 and 5 gather the low byte of s, bytes 6 and 7 the input byte, once as a sum and once
    // as an XOR. For abc the sum of the low bytes is 0x61 + 0xAB + 0x06 = 0x112, kept as 0x12, and
    // their XOR is 0xCC.
    state[4] = static_cast<std::uint8_t>(state[4] + s);
    state[5] = static_cast<std::uint8_t>(state[5] ^ s);
    state[6] = static_cast<std::uint8_t>(state[6] + p[i]);
    state[7] = static_cast<std::uint8_t>(state[7] ^ p[i]);
  }
  for (int i = 0; i < 4; ++i) state[i] = static_cast<std::uint8_t>(s >> (8 * i));
  return state;
}

// Every form of the update: the one UpdateFileHash picks, eight bytes a step, and the AVX2 form
// (where the processor runs it) over what it takes with the rest eight bytes a step.
TEST(FileHash, SameBytesAsTheByteLoopForAnyLengthStateAndAlignment) {
  struct Form {
    const char* name;
    void (*update)(FileHash&, const std::uint8_t*, std::size_t);
  };
  std::vector<Form> forms = {
      {"chosen",
       [](FileHash& s, const std::uint8_t* p, std::size_t n) { UpdateFileHash(s, p, n); }},
      {"groups", UpdateFileHashInGroups},
  };
  // Running the AVX2 form on a processor without it would stop the test with an illegal
  // instruction.
  if (FileHashAvx2Usable()) {
    forms.push_back({"avx2", [](FileHash& s, const std::uint8_t* p, std::size_t n) {
                       // This form may take fewer bytes than it is given and returns how many it
                       // took. The rest must go on from the same state, starting at p + taken.
                       const std::size_t taken = UpdateFileHashAvx2(s, p, n);
                       UpdateFileHashInGroups(s, p + taken, n - taken);
                     }});
  }
  // A fixed seed, so a failing round comes back the same on the next run.
  std::mt19937_64 random(20261218);
  std::vector<std::uint8_t> bytes(140000);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  // Runs of the extreme bytes as well, where the lanes' sums wrap soonest.
  std::fill(bytes.begin() + 1000, bytes.begin() + 3000, 0xFF);
  std::fill(bytes.begin() + 3000, bytes.begin() + 4000, 0x00);
  std::fill(bytes.begin() + 20000, bytes.begin() + 40000, 0xFF);
  for (int round = 0; round < 3000; ++round) {
    // Offsets 0 to 63 cover each position within a 64-byte line.
    const std::size_t offset = random() % 64;
    // The first 100 rounds take the lengths 0 to 99 in turn. After that each tenth round goes up
    // to 139936 bytes, other multiples of three up to 4999 and the rest up to 599. The largest
    // offset and length add up to 63 + 139936 = 139999, which stays inside the 140000 bytes.
    const std::size_t size = round < 100 ? static_cast<std::size_t>(round)
                                         : random() % (round % 10 == 0  ? 139937
                                                       : round % 3 == 0 ? 5000
                                                                        : 600);
    // A random start state shows errors that a zero state would hide, such as a lost carry-over
    // from an earlier call.
    FileHash start;
    for (std::uint8_t& b : start) b = static_cast<std::uint8_t>(random());
    const FileHash expected = ByteLoop(start, bytes.data() + offset, size);
    for (const Form& form : forms) {
      FileHash state = start;
      form.update(state, bytes.data() + offset, size);
      ASSERT_EQ(state, expected) << form.name << ", offset " << offset << ", size " << size;
    }
  }
}

TEST(FileHash, ComputeFileHashCoversTheWholeFile) {
  testing::TempFolder folder;
  std::string big(200000, '\0');
  // i * 7 alone would repeat every 256 bytes; the i / 300 term shifts the pattern, so that blocks
  // read twice or in the wrong order are likely to change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 300);
  folder.Write("empty.bin", "");
  folder.Write("abc.bin", "abc");
  folder.Write("big.bin", big);  // three whole blocks and a short one
  folder.Write("\xE3\x81\x82.bin", "abc");

  struct Case {
    std::string name;
    FileHash digest;
  };
  const Case cases[] = {
      {"empty.bin", HashOf("")},       {"abc.bin", HashOf("abc")},
      {"big.bin", HashOf(big)},        {"\xE3\x81\x82.bin", HashOf("abc")},
      {"\x82\xA0.bin", HashOf("abc")},  // the same name given in Shift-JIS
      {"ABC.BIN", HashOf("abc")},       // letter case of game data does not matter
  };
  for (const Case& c : cases) {
    FileHash out;
    // A filler that differs from the expected digests, so an output left unwritten does not pass.
    out.fill(0xEE);
    ASSERT_TRUE(ComputeFileHash(out, (folder.EnginePath() + c.name).c_str())) << c.name;
    EXPECT_EQ(out, c.digest) << c.name;
  }

  FileHash out;
  out.fill(0xEE);
  EXPECT_FALSE(ComputeFileHash(out, (folder.EnginePath() + "missing.bin").c_str()));
  EXPECT_FALSE(ComputeFileHash(out, folder.EnginePath().c_str()));  // a folder
  // A failed call leaves the caller's digest as it was.
  EXPECT_EQ(out, (FileHash{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// List files written by hand, so that the reader is checked against the layout itself.
struct Entry {
  std::string name;
  FileHash digest;
};

// A 16-byte header of magic, four unread bytes and the entry count, then records of entry_size
// bytes. The count is passed apart from the entries, so a header can announce a number that does
// not match them.
std::string ListFile(const char* magic, std::size_t entry_size, const std::vector<Entry>& entries,
                     std::uint32_t count) {
  std::string file(magic, 8);
  file += std::string("\x01\x02\x03\x04", 4);  // not read
  for (int i = 0; i < 4; ++i) file += static_cast<char>(count >> (8 * i));
  for (const Entry& entry : entries) {
    // The name stands at the front, padded with zeros, and the digest fills the last eight bytes.
    // A name may be at most entry_size - 8 bytes long; at exactly that length no zero is left to
    // end it.
    std::string record(entry_size, '\0');
    std::memcpy(record.data(), entry.name.data(), entry.name.size());
    std::memcpy(record.data() + entry_size - 8, entry.digest.data(), 8);
    file += record;
  }
  return file;
}
// 64-byte records leave 56 bytes for the name, terminator included.
std::string Version1(const std::vector<Entry>& entries) {
  return ListFile("TNZ_____", 64, entries, static_cast<std::uint32_t>(entries.size()));
}
// 256-byte records leave 248 bytes for the name, terminator included.
std::string Version2(const std::vector<Entry>& entries) {
  return ListFile("TNZ_V2__", 256, entries, static_cast<std::uint32_t>(entries.size()));
}

class HashListTest : public ::testing::Test {
 protected:
  // The table outlives the test object and would otherwise be seen by the next test.
  void TearDown() override { FreeHashList(); }

  // Overwrites the same file on each call, so a test can read several lists one after the other.
  ResultCode Read(const std::string& bytes) {
    folder_.Write("KVE.hvl", bytes);
    return ReadHashList((folder_.EnginePath() + "KVE.hvl").c_str());
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const HashListRecord& record : GetHashList()) names.emplace_back(record.name);
    return names;
  }

  testing::TempFolder folder_;
};

const FileHash kDigestA = {1, 2, 3, 4, 5, 6, 7, 8};
const FileHash kDigestB = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};

TEST_F(HashListTest, AVersion1ListIsWidened) {
  // The second name is Shift-JIS; its three characters grow from six bytes to nine when turned
  // into UTF-8.
  ASSERT_EQ(Read(Version1({{"data01.arc", kDigestA}, {"\x83\x66\x81\x5B\x83\x5E.arc", kDigestB}})),
            kResultOk);
  ASSERT_EQ(GetHashList().size(), 2u);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"data01.arc", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.arc"}));
  EXPECT_EQ(GetHashList()[0].digest, kDigestA);
  EXPECT_EQ(GetHashList()[1].digest, kDigestB);
  // The digest sits at byte 248 of each 256-byte record, after a zero-filled name.
  const auto* bytes = reinterpret_cast<const unsigned char*>(GetHashList().data());
  // The second record begins at 256, so its digest is at 256 + 248 = 504.
  EXPECT_EQ(0, std::memcmp(bytes + 256 + 248, kDigestB.data(), 8));
  EXPECT_EQ(bytes[247], 0);
}

TEST_F(HashListTest, Version2NamesEndUpInUtf8) {
  // Converted, the name would need 200 * 3 = 600 bytes, far more than the 247 a record can hold,
  // so it is expected back as stored.
  const std::string long_katakana(200, '\xB1');  // half-width: three UTF-8 bytes each
  ASSERT_EQ(Read(Version2({{"\x83\x66\x81\x5B\x83\x5E.arc", kDigestA},
                           {"\xE3\x81\x82.arc", kDigestB},
                           {long_katakana, kDigestA},
                           {std::string(247, 'n'), kDigestB}})),
            kResultOk);
  // A name already in UTF-8 passes unchanged, and 247 bytes is the longest that still has room for
  // its terminator.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.arc",
                                      "\xE3\x81\x82.arc", long_katakana, std::string(247, 'n')}));
  EXPECT_EQ(GetHashList()[3].digest, kDigestB);
}

TEST_F(HashListTest, FailuresKeepTheOldTable) {
  ASSERT_EQ(Read(Version2({{"kept.arc", kDigestA}})), kResultOk);

  // 248 and 56 characters fill the name fields of the two versions to the last byte.
  std::string no_terminator = Version2({{std::string(248, 'x'), kDigestA}});
  std::string v1_no_terminator = Version1({{std::string(56, 'x'), kDigestA}});
  std::string two_announced = Version2({{"a.arc", kDigestA}});
  // Byte 12 is the low byte of the count, which now says 2 while one record follows.
  two_announced[12] = 2;
  std::string huge_count = Version1({{"a.arc", kDigestA}});
  // 0xFFFFFFFF records of 64 bytes wrap if their size is worked out in 32 bits, so the check has
  // to hold against that as well.
  huge_count.replace(12, 4, "\xFF\xFF\xFF\xFF");
  const std::string full = Version2({{"a.arc", kDigestA}});

  struct Case {
    const char* what;
    std::string bytes;
    ResultCode code;
  };
  // Header faults and entry faults have their own codes. The header is 16 bytes long, so 15 bytes
  // are still a header fault.
  const Case cases[] = {
      {"other magic", "TNZ_V3__" + full.substr(8), kHashListBadHeader},
      {"lower-case magic", "tnz_v2__" + full.substr(8), kHashListBadHeader},
      {"short header", full.substr(0, 15), kHashListBadHeader},
      {"empty file", "", kHashListBadHeader},
      {"entry cut short", full.substr(0, full.size() - 1), kHashListBadEntries},
      {"count beyond the entries", two_announced, kHashListBadEntries},
      {"forged count", huge_count, kHashListBadEntries},
      {"name without terminator", no_terminator, kHashListBadEntries},
      {"version-1 name without terminator", v1_no_terminator, kHashListBadEntries},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.bytes), c.code) << c.what;
    // Checked after each case, so a reader that clears the table before it has checked the file is
    // caught at once.
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.arc"}) << c.what;
  }
  EXPECT_EQ(ReadHashList((folder_.EnginePath() + "missing.hvl").c_str()), kHashListNotOpened);
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.arc"});

  // A list of no entries is a list.
  EXPECT_EQ(Read(Version1({})), kResultOk);
  // Unlike a failure, an empty list does replace the old table.
  EXPECT_TRUE(GetHashList().empty());
}

TEST_F(HashListTest, FreeEmptiesTheTable) {
  ASSERT_EQ(Read(Version2({{"a.arc", kDigestA}})), kResultOk);
  FreeHashList();
  EXPECT_TRUE(GetHashList().empty());
}

}  // namespace
}  // namespace kve
