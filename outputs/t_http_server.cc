/*
 * Serves the board over HTTP with libmicrohttpd, driven from an outside loop. CollectWaits gives
 * the daemon's epoll descriptor and every deadline to a KWaitSet, and Poll advances the state and
 * encoder, wakes streams that have news, cuts off slow requests and runs the daemon once. Answer
 * opens the page, snapshots and long-lived streams for GET requests, and collects the body of POST
 * /execute for the host. Each stream's read callback goes through Fill, which suspends the
 * connection when it has nothing to send; ResumeStreams wakes it again. Client and Stream objects
 * are created here, kept in the server's sets and deleted from the library's connection-closed and
 * free callbacks.
 */
#include "outputs/t_http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/k_wait_set.h"
#include "outputs/t_board_host.h"
#include "outputs/t_board_state.h"
#include "outputs/t_frame_encoder.h"
#include "outputs/t_http_page.h"

namespace {

// Used in both the multipart Content-Type header and every part separator, so the two always
// agree.
constexpr const char* kBoundary = "telvaneframe";

}  // namespace

// One open connection, from accept to close.
struct THttpServer::Client {
  MHD_Connection* connection = nullptr;
  // The start of the current request. RequestCompleted resets it for the next request on a
  // kept-alive connection, and EnforceDeadlines measures limits_.requestMs from it.
  int64_t requestStartMs = 0;
  // Set once a response is queued or the connection is cut off. From then on the request deadline
  // no longer applies.
  bool answered = false;
  // Decided once at connect. Only admitted clients count in admitted_, and the others get 503 on
  // their first request.
  bool admitted = false;
};

// One request on a connection: the command body as it arrives.
struct THttpServer::Request {
  // Grows only up to limits_.maxBodyBytes.
  std::string body;
  // Once set, Execute refuses the command even if later chunks would fit.
  bool tooLarge = false;
};

// A response that does not end: the JPEG stream or the event stream. It
// holds at most one frame (shared with every other stream) or the events
// it has yet to send, so a slow client skips frames and never piles them up.
struct THttpServer::Stream {
  // The library's read and free callbacks reach the server through this pointer.
  THttpServer* server = nullptr;
  MHD_Connection* connection = nullptr;
  // True for the JPEG stream, false for the event stream.
  bool frames = false;
  // Set by Fill when it suspends the connection, and cleared by ResumeStreams or Stop when they
  // resume it.
  bool suspended = false;
  // False until the first Refill. That decides whether the opening boundary, or the whole state
  // for events, is sent.
  bool started = false;
  // Set by ResumeStreams when keepAliveMs passed with no news, so that Refill sends something
  // anyway.
  bool keepAliveDue = false;
  std::string head;
  // Number of head bytes already copied out.
  size_t headAt = 0;
  std::shared_ptr<const TFrame> frame;
  // Number of JPEG bytes of `frame` already copied out.
  size_t frameAt = 0;
  // The boundary right after a frame: browsers show a part only once the
  // next boundary has arrived.
  bool tailDue = false;
  // Number of tail bytes already copied out.
  size_t tailAt = 0;
  // Makes sure only the very first frame is repeated, and only once.
  bool firstRepeat = true;
  // Number of the last frame sent; 0 means none, since frames count from 1.
  uint64_t sentFrame = 0;
  // Newest event number this client has, either by a snapshot or by events.
  uint64_t cursor = 0;
  // Time of the last Refill that sent something. Keep-alive deadlines count from it.
  int64_t lastSendMs = 0;
};

// The C callbacks of the library, forwarded to the server.
struct THttpServerGlue {
  static MHD_Result Answer(void* server, MHD_Connection* connection, const char* url,
                           const char* method, const char* /*version*/, const char* uploadData,
                           size_t* uploadSize, void** requestContext) {
    // Converts the int result into the library's MHD_Result.
    return static_cast<THttpServer*>(server)->Answer(connection, url, method, uploadData,
                                                     uploadSize, requestContext) == MHD_YES
               ? MHD_YES
               : MHD_NO;
  }
  static void Notify(void* server, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<THttpServer*>(server);
    // A new connection gets a Client. Any other notification is handled as the connection closing,
    // which frees it.
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
      self->ConnectionStarted(connection, socketContext);
    else
      self->ConnectionClosed(*socketContext);
  }
  static void Completed(void* server, MHD_Connection* connection, void** requestContext,
                        MHD_RequestTerminationCode /*code*/) {
    static_cast<THttpServer*>(server)->RequestCompleted(connection, requestContext);
  }
  // The position is ignored because the stream is produced in order.
  static ssize_t Read(void* stream, uint64_t /*position*/, char* buffer, size_t max) {
    auto* self = static_cast<THttpServer::Stream*>(stream);
    return self->server->Fill(*self, buffer, max);
  }
  // Called when the library destroys the stream's response, which also happens after a failed
  // queue, so the bookkeeping in EndStream is always undone.
  static void Free(void* stream) {
    auto* self = static_cast<THttpServer::Stream*>(stream);
    self->server->EndStream(self);
  }
};

namespace {

int Reply(MHD_Connection* connection, unsigned status, const char* type, const std::string& body,
          bool close = false) {
  // MUST_COPY lets `body` go out of scope once the response is built.
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  // Some statuses need a matching header: 401 names the Bearer scheme, 503 asks for a retry after
  // 1 s, and 405 lists the allowed methods.
  if (status == MHD_HTTP_UNAUTHORIZED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
  if (status == MHD_HTTP_SERVICE_UNAVAILABLE)
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Dropping this reference is done right after queueing; it does not cancel the reply.
  MHD_destroy_response(response);
  return queued;
}

int ReplyText(MHD_Connection* connection, unsigned status, const std::string& text,
              bool close = false) {
  // A newline is appended so the text ends cleanly in a terminal.
  return Reply(connection, status, "text/plain; charset=utf-8", text + "\n", close);
}

int ReplyJson(MHD_Connection* connection, unsigned status, const nlohmann::json& json) {
  // Compact JSON in which invalid UTF-8, such as host error text, is replaced instead of throwing.
  return Reply(connection, status, "application/json",
               json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

THttpServer::THttpServer(TFrameEncoder& frames, TBoardState& state, TBoardHost& host,
                         THttpLimits limits)
    : frames_(frames), state_(state), host_(host), limits_(limits) {}

THttpServer::~THttpServer() {
  // Stopping here keeps library callbacks from running into a destroyed server.
  Stop();
}

bool THttpServer::Start(const THttpSettings& settings, std::string& error) {
  // Stopping first lets Start be called again with new settings.
  Stop();
  const std::string address = settings.address.empty() ? "127.0.0.1" : settings.address;
  // Port -1 becomes 0, which asks the system for a free port. The real port is read back after
  // start.
  const int port = settings.port == -1 ? 0 : settings.port;
  if (port < 0 || port > 65535) {
    error = "port " + std::to_string(settings.port) + " is not -1 to 65535";
    return false;
  }
  sockaddr_storage bind{};
  unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&bind);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&bind);
  // Only literal IPv4 addresses, then IPv6 addresses, are accepted; host names are not resolved.
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    flags |= MHD_USE_IPv6;
  } else {
    error = "\"" + address + "\" is not an IP address";
    return false;
  }
  // Settings apply only on a successful parse, but they are set before the daemon starts, so a
  // failed listen still leaves them changed.
  frames_.SetCap(settings.maxFps, settings.quality);
  // Whether commands need a token depends on whether the bound address is loopback.
  auth_ = std::make_unique<THttpAuth>(settings.token, THttpAuth::IsLoopback(address));
  // A few connections beyond the limit are accepted only to be told 503.
  const unsigned connectionLimit = static_cast<unsigned>(limits_.maxClients) + 16;
  // MHD_USE_EPOLL without an internal thread mode: the library does work only inside MHD_run,
  // which is called from Poll and Stop on this thread.
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &THttpServerGlue::Answer, this, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&bind), MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits_.idleSeconds),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
      MHD_OPTION_NOTIFY_CONNECTION, &THttpServerGlue::Notify, this, MHD_OPTION_NOTIFY_COMPLETED,
      &THttpServerGlue::Completed, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    error = "cannot listen on " + address + " port " + std::to_string(settings.port) + ": " +
            std::strerror(errno);
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 this gives the port the system chose.
  port_ = info != nullptr ? info->port : port;
  return true;
}

void THttpServer::Stop() {
  if (daemon_ == nullptr) return;
  // Streams end at their next read; the library must not be stopped while
  // it holds suspended connections.
  stopping_ = true;
  // Only resumes connections here. The streams end inside MHD_run below, whose free callbacks
  // erase them from streams_ outside this loop.
  for (Stream* stream : streams_) {
    if (stream->suspended) {
      stream->suspended = false;
      MHD_resume_connection(stream->connection);
    }
  }
  MHD_run(daemon_);
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  stopping_ = false;
  port_ = 0;
}

void THttpServer::CollectWaits(KWaitSet& set) const {
  if (daemon_ == nullptr) return;
  // The loop wakes when the daemon's epoll descriptor becomes readable.
  if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD))
    set.Add(info->epoll_fd, POLLIN);
  MHD_UNSIGNED_LONG_LONG timeoutMs = 0;
  if (MHD_get_timeout(daemon_, &timeoutMs) == MHD_YES)
    set.DueIn(static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(timeoutMs, 60000)));
  // Everything else waits on a client: with none, nothing wakes the loop.
  if (frameStreams_ > 0) {
    // The encoder returns -1 when the picture did not change, so an idle display adds no deadline.
    const int64_t due = frames_.DueAtMs();
    if (due >= 0) set.DueAt(due);
  }
  if (eventStreams_ > 0 && state_.DueAtMs() >= 0) set.DueAt(state_.DueAtMs());
  for (const Stream* stream : streams_) {
    // Each suspended stream needs a wake-up when its keep-alive falls due.
    if (stream->suspended) set.DueAt(stream->lastSendMs + limits_.keepAliveMs);
  }
  for (const Client* client : clients_) {
    // Each unanswered request needs a wake-up at its deadline, so EnforceDeadlines runs on time.
    if (!client->answered) set.DueAt(client->requestStartMs + limits_.requestMs);
  }
}

void THttpServer::Poll() {
  if (daemon_ == nullptr) return;
  const int64_t nowMs = KWaitSet::NowMs();
  // State and frames advance first, so ResumeStreams below already sees the new events and frames.
  if (eventStreams_ > 0) state_.Poll(nowMs);
  if (frameStreams_ > 0) frames_.Poll(nowMs);
  ResumeStreams(nowMs);
  EnforceDeadlines(nowMs);
  // Runs the daemon last: resumed streams call Fill here, and connections cut off by
  // EnforceDeadlines are closed.
  MHD_run(daemon_);
}

void THttpServer::ResumeStreams(int64_t nowMs) {
  const std::shared_ptr<const TFrame> latest = frames_.Latest();
  for (Stream* stream : streams_) {
    if (!stream->suspended) continue;
    // A frame stream has news when the newest frame number differs from the one it sent. An event
    // stream has news when an event is newer than its cursor.
    bool news = stream->frames ? latest && latest->number != stream->sentFrame
                               : state_.LastEvent() > stream->cursor;
    // With no news, a stream still wakes once keepAliveMs has passed, so the connection is not
    // left idle.
    if (!news && nowMs >= stream->lastSendMs + limits_.keepAliveMs) {
      stream->keepAliveDue = true;
      news = true;
    }
    if (!news) continue;
    stream->suspended = false;
    MHD_resume_connection(stream->connection);
  }
}

void THttpServer::EnforceDeadlines(int64_t nowMs) {
  for (Client* client : clients_) {
    if (client->answered || nowMs < client->requestStartMs + limits_.requestMs) continue;
    // A request trickling in (or none at all) past its time: the library
    // sees the connection end at its next pass and closes it.
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(client->connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // shutdown only ends the socket's traffic. The library closes the connection on its next pass,
    // and that closing frees the Client.
    if (info != nullptr) shutdown(info->connect_fd, SHUT_RDWR);
    // Marked answered so the same client is not cut off again on every Poll.
    client->answered = true;
  }
}

void THttpServer::ConnectionStarted(MHD_Connection* connection, void** socketContext) {
  auto* client = new Client;
  client->connection = connection;
  client->requestStartMs = KWaitSet::NowMs();
  // Example: maxClients 8 with 8 admitted → the ninth connection is not admitted and gets 503 on
  // its first request.
  client->admitted = admitted_ < limits_.maxClients;
  if (client->admitted) ++admitted_;
  clients_.insert(client);
  *socketContext = client;
}

void THttpServer::ConnectionClosed(void* socketContext) {
  auto* client = static_cast<Client*>(socketContext);
  // A close can be reported with no Client set; there is nothing to free then.
  if (client == nullptr) return;
  if (client->admitted) --admitted_;
  clients_.erase(client);
  delete client;
}

void THttpServer::RequestCompleted(MHD_Connection* connection, void** requestContext) {
  // Deleting a null pointer does nothing, so requests that never reached Answer are fine here.
  delete static_cast<Request*>(*requestContext);
  *requestContext = nullptr;
  // A kept-alive connection has the same time for its next request.
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info == nullptr || info->socket_context == nullptr) return;
  auto* client = static_cast<Client*>(info->socket_context);
  // The next request on a kept-alive connection starts its own deadline now.
  client->answered = false;
  client->requestStartMs = KWaitSet::NowMs();
}

int THttpServer::Answer(MHD_Connection* connection, const char* url, const char* method,
                        const char* uploadData, size_t* uploadSize, void** requestContext) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  Client* client = info != nullptr ? static_cast<Client*>(info->socket_context) : nullptr;
  if (client == nullptr) return MHD_NO;
  const std::string path = url != nullptr ? url : "";
  const std::string verb = method != nullptr ? method : "";
  // The first call for a request has only the headers. Making a Request now gives RequestCompleted
  // something to free and marks later calls as upload or final calls.
  if (*requestContext == nullptr) {
    *requestContext = new Request;
    if (!client->admitted) {
      client->answered = true;
      return ReplyText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "too many clients", true);
    }
    if (verb == MHD_HTTP_METHOD_POST && path == "/execute") {
      const char* length =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // A length that is not a number parses as 0 and passes here; the chunk check below still
      // limits the body.
      if (length != nullptr && std::strtoull(length, nullptr, 10) > limits_.maxBodyBytes) {
        client->answered = true;
        return ReplyText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "command too long", true);
      }
      // Returns without a reply so the library goes on to deliver the body in later calls.
      return MHD_YES;
    }
    client->answered = true;
    return Route(connection, path, verb);
  }
  auto& request = *static_cast<Request*>(*requestContext);
  if (*uploadSize > 0) {
    // A body that does not fit is read and dropped, never kept.
    if (request.body.size() + *uploadSize > limits_.maxBodyBytes)
      request.tooLarge = true;
    else
      request.body.append(uploadData, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  // A call with no upload data after the body is the last one for this request: it is time to
  // reply.
  client->answered = true;
  return Execute(connection, request);
}

int THttpServer::Route(MHD_Connection* connection, const std::string& url,
                       const std::string& method) {
  const bool head = method == MHD_HTTP_METHOD_HEAD;
  if (url == "/execute") {
    // Any method other than POST on /execute gets 405 with Allow: POST and an empty body, unlike
    // the Allow header that Reply adds.
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "POST");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    MHD_destroy_response(response);
    return queued;
  }
  if (method != MHD_HTTP_METHOD_GET && !head)
    return ReplyText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET here");
  if (url == "/")
    return Reply(connection, MHD_HTTP_OK, "text/html; charset=utf-8",
                 std::string(THttpPage::Html()));
  if (url == "/state.json")
    return Reply(connection, MHD_HTTP_OK, "application/json", state_.Json() + "\n");
  if (url == "/board.png") {
    const std::shared_ptr<const std::string> png = frames_.Png();
    if (!png) return ReplyText(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "no picture");
    return Reply(connection, MHD_HTTP_OK, "image/png", *png);
  }
  // HEAD is not served for the two streams, so it falls through to 404.
  if (url == "/board.mjpeg" && !head) return StartStream(connection, true);
  if (url == "/events" && !head) return StartStream(connection, false);
  return ReplyText(connection, MHD_HTTP_NOT_FOUND, "not found");
}

int THttpServer::Execute(MHD_Connection* connection, Request& request) {
  if (request.tooLarge)
    return ReplyText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "command too long", true);
  // A page elsewhere must not drive the board through a browser on this
  // machine: a cross-site request names its origin.
  const char* origin = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Origin");
  const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  if (origin != nullptr && (host == nullptr || (std::string("http://") + host) != origin)) {
    return ReplyJson(connection, MHD_HTTP_FORBIDDEN,
                     {{"result", "error"}, {"error", "requests from other sites are refused"}});
  }
  const char* authorization =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
  // auth_ is set by Start, and Answer runs only while the daemon from Start is running.
  switch (auth_->Check(authorization)) {
    case THttpAuth::Verdict::kAllowed:
      break;
    case THttpAuth::Verdict::kNoTokenSet:
      return ReplyJson(connection, MHD_HTTP_UNAUTHORIZED,
                       {{"result", "error"},
                        {"error", "commands beyond this machine need \\Output\\Http\\Token set"}});
    case THttpAuth::Verdict::kMissing:
      return ReplyJson(connection, MHD_HTTP_UNAUTHORIZED,
                       {{"result", "error"}, {"error", "Authorization: Bearer <token> required"}});
    case THttpAuth::Verdict::kWrong:
      return ReplyJson(connection, MHD_HTTP_UNAUTHORIZED,
                       {{"result", "error"}, {"error", "wrong token"}});
  }
  std::string command = request.body;
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  if (command.empty() || command.find_first_of("\r\n") != std::string::npos) {
    return ReplyJson(connection, MHD_HTTP_BAD_REQUEST,
                     {{"result", "error"}, {"error", "the body must be one command line"}});
  }
  // Runs the command on the host right away; the reply maps done to 200, busy to 503 and error to
  // 422.
  const TExecuteResult result = host_.Execute(KString(std::string_view(command)));
  switch (result.outcome) {
    case TExecuteResult::Outcome::kDone:
      return ReplyJson(connection, MHD_HTTP_OK, {{"result", "done"}, {"text", result.text}});
    case TExecuteResult::Outcome::kBusy:
      return ReplyJson(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                       {{"result", "busy"}, {"text", result.text}});
    case TExecuteResult::Outcome::kError:
      break;
  }
  return ReplyJson(connection, MHD_HTTP_UNPROCESSABLE_CONTENT,
                   {{"result", "error"}, {"error", result.text}});
}

int THttpServer::StartStream(MHD_Connection* connection, bool frames) {
  // The stream is counted before its response exists. If building the response fails, EndStream
  // undoes the count.
  auto* stream = new Stream;
  stream->server = this;
  stream->connection = connection;
  stream->frames = frames;
  stream->lastSendMs = KWaitSet::NowMs();
  streams_.insert(stream);
  if (frames) {
    ++frameStreams_;
    // The newest picture goes out at once, within the cap.
    frames_.Poll(stream->lastSendMs);
  } else if (eventStreams_++ == 0) {
    // The first event stream turns listening on; the field values at that moment become the
    // baseline.
    state_.SetListening(true);
  }
  MHD_Response* response = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, 32 * 1024, &THttpServerGlue::Read, stream, &THttpServerGlue::Free);
  if (response == nullptr) {
    EndStream(stream);
    return MHD_NO;
  }
  if (frames) {
    MHD_add_response_header(
        response, MHD_HTTP_HEADER_CONTENT_TYPE,
        (std::string("multipart/x-mixed-replace; boundary=") + kBoundary).c_str());
  } else {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "text/event-stream; charset=utf-8");
    // Asks a buffering proxy in front of the server to pass events on at once.
    MHD_add_response_header(response, "X-Accel-Buffering", "no");
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  return queued;
}

bool THttpServer::Refill(Stream& stream, int64_t nowMs) {
  // Everything from the previous batch has been sent by the time Fill calls this, so the buffers
  // are reset.
  stream.head.clear();
  stream.headAt = 0;
  stream.frame.reset();
  stream.frameAt = 0;
  stream.tailDue = false;
  if (stream.frames) {
    std::shared_ptr<const TFrame> latest = frames_.Latest();
    // No frame has been encoded yet: the stream sleeps until one is.
    if (!latest) return false;
    // A browser shows a part once the one after it begins, so a new client
    // gets its first frame twice: a board that stands still shows at once.
    const bool repeat = stream.started && stream.sentFrame == latest->number && stream.firstRepeat;
    if (stream.started) stream.firstRepeat = false;
    if (latest->number == stream.sentFrame && !stream.keepAliveDue && !repeat) return false;
    // Every part ends with the next one's boundary, so the first part alone
    // opens with it.
    if (!stream.started) stream.head = std::string("--") + kBoundary + "\r\n";
    stream.head +=
        "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(latest->jpeg.size()) +
        "\r\n\r\n";
    stream.tailDue = true;
    stream.tailAt = 0;
    stream.sentFrame = latest->number;
    stream.frame = std::move(latest);
  } else {
    // A first call, or a cursor whose events were dropped, gets the whole state instead. Otherwise
    // the events after the cursor are appended to head.
    if (!stream.started || !state_.EventsAfter(stream.cursor, stream.head)) {
      stream.head = state_.StateEvent();
    }
    // The cursor moves to the newest event after either path, since the full state counts as
    // including every event up to it.
    stream.cursor = state_.LastEvent();
    // An SSE comment line, which clients ignore, keeps an idle event connection alive.
    if (stream.head.empty() && stream.keepAliveDue) stream.head = ": keep-alive\n\n";
    if (stream.head.empty()) return false;
  }
  stream.started = true;
  stream.keepAliveDue = false;
  stream.lastSendMs = nowMs;
  return true;
}

long THttpServer::Fill(Stream& stream, char* buffer, size_t max) {
  // While Stop runs, every stream ends at its next read.
  if (stopping_) return MHD_CONTENT_READER_END_OF_STREAM;
  const std::string tail = std::string("\r\n--") + kBoundary + "\r\n";
  // Something from the last Refill is still unsent. A new batch is taken only once head, frame and
  // tail are all written out.
  const bool pending = stream.headAt < stream.head.size() ||
                       (stream.frame && stream.frameAt < stream.frame->jpeg.size()) ||
                       (stream.tailDue && stream.tailAt < tail.size());
  if (!pending && !Refill(stream, KWaitSet::NowMs())) {
    // Nothing new: the connection sleeps until Poll has news for it.
    stream.suspended = true;
    MHD_suspend_connection(stream.connection);
    // Returning 0 bytes on a suspended connection is how the library waits; ResumeStreams wakes
    // it.
    return 0;
  }
  size_t written = 0;
  if (stream.headAt < stream.head.size()) {
    const size_t count = std::min(max, stream.head.size() - stream.headAt);
    std::memcpy(buffer, stream.head.data() + stream.headAt, count);
    stream.headAt += count;
    written += count;
  }
  // The JPEG follows its header in the same buffer. Example: max 32768, head 70, jpeg 50000 → the
  // first call writes 70 + 32698; the next writes the remaining 17302, then the tail.
  if (stream.frame && written < max) {
    const size_t count = std::min(max - written, stream.frame->jpeg.size() - stream.frameAt);
    std::memcpy(buffer + written, stream.frame->jpeg.data() + stream.frameAt, count);
    stream.frameAt += count;
    written += count;
  }
  // The tail goes out only after the last JPEG byte, so the next boundary never splits a picture.
  if (stream.tailDue && written < max &&
      (!stream.frame || stream.frameAt == stream.frame->jpeg.size())) {
    const size_t count = std::min(max - written, tail.size() - stream.tailAt);
    std::memcpy(buffer + written, tail.data() + stream.tailAt, count);
    stream.tailAt += count;
    written += count;
  }
  return static_cast<long>(written);
}

void THttpServer::EndStream(Stream* stream) {
  streams_.erase(stream);
  if (stream->frames) {
    --frameStreams_;
  } else if (--eventStreams_ == 0) {
    state_.SetListening(false);
  }
  delete stream;
}
