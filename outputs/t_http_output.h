#pragma once

#include <string>

#include "outputs/t_board_state.h"
#include "outputs/t_frame_encoder.h"
#include "outputs/t_http_server.h"
#include "outputs/t_http_settings.h"

class KMemorySurface;
class KWaitSet;
class TBoardHost;

// The board over HTTP as the program and telvane-cli run it: the encoder
// of the display's picture, the state the clients see and the server, built
// over the display's surface and the program's host.
class THttpOutput {
 public:
  THttpOutput(const KMemorySurface& surface, TBoardHost& host, THttpLimits limits = THttpLimits());

  // Listens as the settings say; false with `error` set when it cannot.
  bool Start(const THttpSettings& settings, std::string& error) {
    return server_.Start(settings, error);
  }
  void Stop() { server_.Stop(); }
  void CollectWaits(KWaitSet& set) const { server_.CollectWaits(set); }
  void Poll() { server_.Poll(); }

  // Told of packets, triggers and source commands by the program.
  TBoardState& State() { return state_; }
  TFrameEncoder& Frames() { return frames_; }
  THttpServer& Server() { return server_; }

 private:
  TFrameEncoder frames_;
  TBoardState state_;
  THttpServer server_;
};
