#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "outputs/t_http_auth.h"
#include "outputs/t_http_settings.h"

class KWaitSet;
class TBoardHost;
class TBoardState;
class TFrameEncoder;
struct MHD_Connection;
struct MHD_Daemon;

// What one client may hold of the server, in connections, bytes and time.
struct THttpLimits {
  // Open connections served; more are answered 503.
  int maxClients = 32;
  // Body of a command.
  size_t maxBodyBytes = 4096;
  // From a connection's start (or its previous answer) to a complete request.
  int requestMs = 10000;
  // Without any progress, reading or writing.
  int idleSeconds = 15;
  // A waiting stream sends something this often, so a client that went
  // away is noticed and proxies keep the connection.
  int keepAliveMs = 5000;
};

// The embedded HTTP server (libmicrohttpd without a thread of its own): its
// epoll descriptor and its next time-out go into the program's wait set, and
// Poll does its work on the main thread. It serves the page, the picture as
// a JPEG stream and as PNG, the state as JSON and as Server-Sent Events, and
// takes remote commands; it serves no files.
class THttpServer {
 public:
  THttpServer(TFrameEncoder& frames, TBoardState& state, TBoardHost& host, THttpLimits limits = {});
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Listens on settings.address (empty: 127.0.0.1) and settings.port (0:
  // any free port, see Port); false with `error` set when it cannot.
  bool Start(const THttpSettings& settings, std::string& error);
  void Stop();
  bool Running() const { return daemon_ != nullptr; }
  int Port() const { return port_; }

  void CollectWaits(KWaitSet& set) const;
  void Poll();

  // Open connections that are served (not those answered 503).
  int Clients() const { return admitted_; }
  int FrameStreams() const { return frameStreams_; }
  int EventStreams() const { return eventStreams_; }

 private:
  struct Client;
  struct Request;
  struct Stream;
  friend struct THttpServerGlue;

  int Answer(MHD_Connection* connection, const char* url, const char* method,
             const char* uploadData, size_t* uploadSize, void** requestContext);
  int Route(MHD_Connection* connection, const std::string& url, const std::string& method);
  int Execute(MHD_Connection* connection, Request& request);
  int StartStream(MHD_Connection* connection, bool frames);
  long Fill(Stream& stream, char* buffer, size_t max);
  bool Refill(Stream& stream, int64_t nowMs);
  void EndStream(Stream* stream);
  void ConnectionStarted(MHD_Connection* connection, void** socketContext);
  void ConnectionClosed(void* socketContext);
  void RequestCompleted(MHD_Connection* connection, void** requestContext);
  void ResumeStreams(int64_t nowMs);
  void EnforceDeadlines(int64_t nowMs);

  TFrameEncoder& frames_;
  TBoardState& state_;
  TBoardHost& host_;
  THttpLimits limits_;
  std::unique_ptr<THttpAuth> auth_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  bool stopping_ = false;
  std::set<Client*> clients_;
  std::set<Stream*> streams_;
  int admitted_ = 0;
  int frameStreams_ = 0;
  int eventStreams_ = 0;
};
