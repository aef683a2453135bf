/*
 * Checks the MD5 routine by hashing each message in a single call and comparing the 16 digest
 * bytes, written as 32 lowercase hex digits, with known values.
 */
#include "foundation/containers/md5_digest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace kve {
namespace {

std::string Md5Hex(const std::string& message) {
  std::array<std::uint8_t, 16> digest;
  Md5Digest(digest, message.data(), message.size());
  std::string hex;
  for (const std::uint8_t byte : digest) {
    // Two digits and the closing NUL. The zero padding matters: the digest of "a" starts with the
    // byte 0x0c, which would otherwise lose a digit.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(Md5Digest, MatchesTheRfcTestSuite) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(c.message), c.digest) << '"' << c.message << '"';
}

// Lengths on both sides of where the padding needs a second block, and of a whole block.
TEST(Md5Digest, PaddingBoundaries) {
  struct Case {
    std::size_t length;
    const char* digest;
  };
  // Padding adds at least 9 bytes, one marker and an 8-byte length, to fill 64-byte blocks. 55 + 9
  // = 64 still fits one block and 56 needs a second; likewise 119 + 9 = 128 fits two and 120 needs
  // a third.
  const Case cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
  };
  for (const Case& c : cases) EXPECT_EQ(Md5Hex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(Md5Digest, OneMillionLetters) {
  // 1,000,000 bytes are exactly 15,625 blocks, so the padding takes a block of its own.
  EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
}  // namespace kve
