/*
 * Decides whether a command may run. With no token, only a server bound to loopback allows
 * commands. Otherwise the Authorization header must hold a Bearer credential equal to the token,
 * compared over its full length with no early exit.
 */
#include "outputs/t_http_auth.h"

#include <arpa/inet.h>

#include <cstring>

THttpAuth::Verdict THttpAuth::Check(const char* authorization) const {
  if (token_.empty()) return loopbackOnly_ ? Verdict::kAllowed : Verdict::kNoTokenSet;
  if (authorization == nullptr) return Verdict::kMissing;
  const std::string_view given = BearerOf(authorization);
  if (given.empty()) return Verdict::kMissing;
  return SameSecret(given, token_) ? Verdict::kAllowed : Verdict::kWrong;
}

std::string_view THttpAuth::BearerOf(std::string_view header) {
  constexpr std::string_view kScheme = "bearer";
  size_t at = 0;
  while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
  // At least one byte must follow the scheme, so "Bearer" alone is rejected. This also keeps the
  // read of header[at] below within bounds.
  if (header.size() - at <= kScheme.size()) return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    const char ch = header[at + i];
    // OR with 0x20 folds ASCII capitals to lower case, so "Bearer", "BEARER" and "bearer" all
    // match.
    if ((ch | 0x20) != kScheme[i]) return {};
  }
  at += kScheme.size();
  // The scheme must be followed by a space or tab, so "BearerX" is rejected.
  if (header[at] != ' ' && header[at] != '\t') return {};
  while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
  size_t end = header.size();
  while (end > at && (header[end - 1] == ' ' || header[end - 1] == '\t')) --end;
  return header.substr(at, end - at);
}

bool THttpAuth::SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Every byte difference is ORed in with no early exit, so the time taken does not depend on
  // where the first mismatch is.
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool THttpAuth::IsLoopback(std::string_view address) {
  if (address.empty()) return true;
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}
