// The part of an HTTP request the server reads itself (libmicrohttpd parses
// the rest): the Authorization header's bearer credentials.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "outputs/t_http_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A header reaches the server as a C string: it ends at the first NUL.
  const std::string header(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
  const std::string_view token = THttpAuth::BearerOf(header);
  // The credentials lie inside the header, without blanks at either end.
  if (!token.empty()) {
    if (token.data() < header.data() || token.data() + token.size() > header.data() + header.size())
      __builtin_trap();
    if (token.front() == ' ' || token.front() == '\t' || token.back() == ' ' ||
        token.back() == '\t')
      __builtin_trap();
  }
  const THttpAuth auth("s3cret", false);
  const THttpAuth::Verdict verdict = auth.Check(header.c_str());
  // Only the exact token lets a command through.
  if (verdict == THttpAuth::Verdict::kAllowed && token != "s3cret") __builtin_trap();
  if (THttpAuth::SameSecret(token, "s3cret") != (token == "s3cret")) __builtin_trap();
  THttpAuth::IsLoopback(header);
  return 0;
}
