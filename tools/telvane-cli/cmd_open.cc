// telvane-cli open / execute: the clients of the running program's external
// commands. `open FILE.tln` asks it to open a layout; `execute TEXT` sends
// any command line.
#include <filesystem>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ports/k_command_server.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using nlohmann::json;

// One set of options is shared by open and execute; only the running subcommand's fields are
// filled.
struct Options {
  std::string file;
  std::string text;
  std::string socket;
  int timeoutMs = 3000;
} options;

void AddCommon(CLI::App* sub) {
  sub->add_option("--socket", options.socket,
                  "The program's socket (default: the runtime folder's)");
  // Accepts 1 ms to 10 minutes.
  sub->add_option("--timeout", options.timeoutMs, "Milliseconds to wait for the answer")
      ->check(CLI::Range(1, 600000));
}

// Exit codes: 2 when the command is too long, 1 when sending fails, 0 for an ACK answer, and 3 for
// any other answer. The answer is printed as a JSON line in each case except 2 and 1.
int Send(const char* name, const std::string& command) {
  const std::string socket = options.socket.empty()
                                 ? KCommandServer::SocketPath(KCommandServer::DefaultFolder())
                                 : options.socket;
  // Checked before any connection is tried.
  if (command.size() > KCommandServer::kMaxCommandBytes) {
    std::cerr << "telvane-cli " << name << ": the command is longer than "
              << KCommandServer::kMaxCommandBytes << " bytes\n";
    return 2;
  }
  std::string answer;
  std::string error;
  KCommandServer::Peer peer;
  if (!KCommandServer::Send(socket, command, options.timeoutMs, answer, error, &peer)) {
    std::cerr << "telvane-cli " << name << ": " << error << "\n";
    return 1;
  }
  json line{{"command", command}, {"answer", answer}, {"pid", peer.pid}};
  // home is added only when the peer reported one.
  if (!peer.home.empty()) line["home"] = peer.home;
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  // BUSY: another command is still waiting to be carried out.
  return answer == "ACK" ? 0 : 3;
}

CLI::App* AddOpen(CLI::App& app) {
  options = Options{};
  auto* sub = app.add_subcommand("open", "Ask the running program to open a layout");
  sub->add_option("FILE", options.file, "Layout file (*.tln)")->required();
  AddCommon(sub);
  return sub;
}

int RunOpen() {
  std::error_code failed;
  // Made absolute against this tool's working folder, so "a.tln" run in /work is sent as
  // OpenLayout,"/work/a.tln".
  const std::filesystem::path path = std::filesystem::absolute(options.file, failed);
  if (failed) {
    std::cerr << "telvane-cli open: " << options.file << ": " << failed.message() << "\n";
    return 2;
  }
  // Quoted, so that commas in the path stay part of it.
  return Send("open", "OpenLayout,\"" + path.string() + "\"");
}

CLI::App* AddExecute(CLI::App& app) {
  options = Options{};
  auto* sub = app.add_subcommand("execute", "Send one command line to the running program");
  sub->add_option("TEXT", options.text, "The command, e.g. OpenLayout,FILE")->required();
  AddCommon(sub);
  return sub;
}

int RunExecute() {
  // A newline is refused with code 2, because the text must be a single command line.
  if (options.text.find('\n') != std::string::npos) {
    std::cerr << "telvane-cli execute: one line only\n";
    return 2;
  }
  return Send("execute", options.text);
}

// Both registrations are static, so the two subcommands exist before main runs.
static CliRegistration openRegistration{{"open", AddOpen, RunOpen}};
static CliRegistration executeRegistration{{"execute", AddExecute, RunExecute}};

}  // namespace
