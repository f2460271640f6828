#pragma once

#include <string>
#include <string_view>

// Who may change the board over HTTP: reads are open on the bound address;
// a command needs the token whenever one is set, and always when the
// server listens beyond this machine.
class THttpAuth {
 public:
  enum class Verdict { kAllowed, kMissing, kWrong, kNoTokenSet };

  THttpAuth(std::string token, bool loopbackOnly)
      : token_(std::move(token)), loopbackOnly_(loopbackOnly) {}

  // `authorization` is the request's Authorization header (null when absent).
  Verdict Check(const char* authorization) const;

  // The credentials of "Bearer <credentials>" (scheme in any case); empty
  // for any other header.
  static std::string_view BearerOf(std::string_view header);
  // Compares in time that depends on the length only.
  static bool SameSecret(std::string_view a, std::string_view b);
  // 127.0.0.0/8, ::1 and the empty address (which binds 127.0.0.1).
  static bool IsLoopback(std::string_view address);

 private:
  std::string token_;
  bool loopbackOnly_;
};
