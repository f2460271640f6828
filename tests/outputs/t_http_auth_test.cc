/*
 * Checks the HTTP bearer-token rules. It covers taking the token out of a header value, the
 * verdict for a request given the configured token, and which address texts count as loopback.
 */
#include "outputs/t_http_auth.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpAuth, BearerCredentialsAreTakenFromTheHeaderOnly) {
  EXPECT_EQ(THttpAuth::BearerOf("Bearer abc"), "abc");
  // The scheme matches in any case, spaces and tabs around it and the token are trimmed, and the
  // scheme must be followed by whitespace.
  EXPECT_EQ(THttpAuth::BearerOf("  bEaReR \t abc  "), "abc");
  EXPECT_EQ(THttpAuth::BearerOf("Bearer"), "");
  EXPECT_EQ(THttpAuth::BearerOf("Bearer "), "");
  EXPECT_EQ(THttpAuth::BearerOf("Bearerabc"), "");
  EXPECT_EQ(THttpAuth::BearerOf("Basic abc"), "");
  EXPECT_EQ(THttpAuth::BearerOf(""), "");
}

TEST(HttpAuth, TheTokenRules) {
  using V = THttpAuth::Verdict;
  // With no token set the result depends on the second argument: true allows, false answers
  // kNoTokenSet whatever the header holds.
  const THttpAuth open("", true);
  EXPECT_EQ(open.Check(nullptr), V::kAllowed);
  const THttpAuth wide("", false);
  EXPECT_EQ(wide.Check("Bearer anything"), V::kNoTokenSet);
  const THttpAuth set("t0ken", true);
  EXPECT_EQ(set.Check(nullptr), V::kMissing);
  EXPECT_EQ(set.Check("Bearer t0ke"), V::kWrong);
  EXPECT_EQ(set.Check("Bearer t0ken!"), V::kWrong);
  EXPECT_EQ(set.Check("Bearer t0ken"), V::kAllowed);
}

TEST(HttpAuth, LoopbackAddresses) {
  // Empty counts as loopback; names are not resolved, so localhost does not.
  EXPECT_TRUE(THttpAuth::IsLoopback(""));
  EXPECT_TRUE(THttpAuth::IsLoopback("127.0.0.1"));
  EXPECT_TRUE(THttpAuth::IsLoopback("127.8.9.10"));
  EXPECT_TRUE(THttpAuth::IsLoopback("::1"));
  EXPECT_FALSE(THttpAuth::IsLoopback("0.0.0.0"));
  EXPECT_FALSE(THttpAuth::IsLoopback("192.168.1.20"));
  EXPECT_FALSE(THttpAuth::IsLoopback("::"));
  EXPECT_FALSE(THttpAuth::IsLoopback("localhost"));
}

}  // namespace
