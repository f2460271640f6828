// telvane-cli parse: runs a source script over a captured feed the way a
// source does, printing packets, command lines and (with --events) the
// debug events as JSON lines.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/k_buffered_file.h"
#include "base/k_memory_stream.h"
#include "base/k_x.h"
#include "config/k_default_settings.h"
#include "config/k_registry.h"
#include "ports/k_capture_file.h"
#include "sources/t_command_line_collector.h"
#include "sources/t_debug_events.h"
#include "sources/t_definition_index.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_fields_owner.h"
#include "sources/t_packet_definitions.h"
#include "sources/t_script_reader.h"
#include "sources/t_script_settings.h"
#include "tools/telvane-cli/cli_settings.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

using json = nlohmann::ordered_json;

// input "-" means standard input. A bufferSize of -1 keeps the value from the profile or the
// defaults.
struct Options {
  std::string script;
  std::string input = "-";
  int charMode = 0;
  bool events = false;
  std::string name = "Source";
  std::string profile;
  int bufferSize = -1;
} options;

// Prints one JSON object per line, with invalid UTF-8 replaced instead of throwing.
void Print(const json& line) {
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

// One source with its definitions, printing what a real source would hand
// to the layouts and the debug port.
class CliSource : public TFieldsOwner, public TDebugEvents {
 public:
  KString SourceName() const override { return name; }
  // Returns this only with --events, so the debug events are printed only then.
  TDebugEvents* DebugEvents() override { return events ? this : nullptr; }
  // Prints one "packet" line for each completed packet, listing each field's name, value and
  // matched flag and giving the definition's position in index.
  void PacketComplete(TFields& definition) override {
    json fields = json::array();
    for (TField* field : definition.Fields().Items<TField>()) {
      fields.push_back({{"name", field->Name().ToUtf8()},
                        {"value", field->Value().ToUtf8()},
                        {"matched", field->Matched()}});
    }
    Print({{"type", "packet"},
           {"definition", definition.Name().ToUtf8()},
           {"index", index.IndexOf(definition)},
           {"fields", fields}});
  }
  void WriteEvent(const KString& text) override {
    Print({{"type", "event"}, {"text", text.ToUtf8()}});
  }

  // These fields are filled by Run before the script is loaded.
  KString name;
  bool events = false;
  TPacketDefinitions definitions;
  TDefinitionIndex index;
};

// The input read as it comes, so a capture of any size (or an endless pipe)
// is parsed in constant memory.
class InputStream : public KStream {
 public:
  // Wraps a streambuf it does not own; the caller's stream must outlive it.
  explicit InputStream(std::streambuf* buffer) : buffer_(buffer) {}
  bool IsOpen() const override { return buffer_ != nullptr; }

 protected:
  // Returns as many bytes as sgetn delivered, which is 0 once the buffer is exhausted.
  int Fetch(std::span<uint8_t> into) override {
    if (!buffer_) return 0;
    return static_cast<int>(buffer_->sgetn(reinterpret_cast<char*>(into.data()),
                                           static_cast<std::streamsize>(into.size())));
  }

 private:
  std::streambuf* buffer_;
};

int Run() {
  KRegistry registry(KDefaultSettings::Table());
  if (!CliLoadProfile(registry, options.profile, "parse")) return 1;
  TScriptSettings settings = TScriptSettings::FromRegistry(registry);
  // --buffer-size overrides the profile but is capped, so any value above kMaxPacketBufferSize
  // becomes that maximum.
  if (options.bufferSize >= 0) {
    settings.packetBufferSize = std::min(options.bufferSize, TScriptSettings::kMaxPacketBufferSize);
  }

  // The program's one processor: registers carry from packet to packet.
  TFieldStringProcessor processor;
  CliSource source;
  source.name = KString(options.name);
  source.events = options.events;
  // The index learns about definitions before the script fills them.
  source.index.Add(source.definitions);

  KBufferedFile script(KString(options.script), 4096);
  try {
    script.Open(KFile::kRead, KFile::kOpenExisting);
  } catch (const KX& error) {
    std::cerr << "telvane-cli parse: cannot open script " << options.script << " (" << error.Code()
              << ")\n";
    return 1;
  }
  // The script is loaded with the shared processor and the chosen buffer size.
  TScriptReader(processor, settings.packetBufferSize).Load(source.definitions, &source, script);

  std::ifstream file;
  std::istringstream capture;
  std::istringstream plain;
  std::string captured;
  std::streambuf* input = std::cin.rdbuf();
  // A named file is read whole so it can be tested for the capture format; only standard input is
  // read as it comes.
  if (options.input != "-") {
    std::error_code error;
    // A directory is never opened, so it fails the is_open check below with the same message.
    if (!std::filesystem::is_directory(options.input, error)) {
      file.open(options.input, std::ios::binary);
    }
    if (!file.is_open()) {
      std::cerr << "telvane-cli parse: cannot read input " << options.input << "\n";
      return 1;
    }
    input = file.rdbuf();
    // A capture (docs/capture-format.md) is read as the bytes of its chunks,
    // as `send` would play them.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    // A capture gives the concatenated bytes of its chunks; any other file is fed as its raw
    // bytes.
    if (KCapture::Reader::LooksLikeCapture(bytes.data(), bytes.size())) {
      KMemoryStream stream(bytes);
      KCapture::Reader reader(stream);
      KCapture::Chunk chunk;
      while (reader.Next(chunk)) captured.append(chunk.bytes.begin(), chunk.bytes.end());
      capture.str(captured);
      input = capture.rdbuf();
    } else {
      plain.str(std::string(bytes.begin(), bytes.end()));
      input = plain.rdbuf();
    }
  }
  InputStream feed(input);
  static const int kEncodings[] = {KStream::kEncoding8Bit, KStream::kEncoding16Bit,
                                   KStream::kEncodingMultiByte};
  // The index is within bounds because --charmode is checked to 0 to 2.
  feed.SetReadEncoding(kEncodings[options.charMode]);
  feed.SetReadLineMode(KStream::kLineNone);

  TCommandLineCollector collector;
  KString command;
  // A partial character at the end of the capture is dropped.
  while (feed.HasMore()) {
    const char16_t ch = feed.ReadChar();
    // When a definition reports true for a character, the collector's partial line is dropped;
    // otherwise the character may complete a command line, and only non-empty lines are printed.
    if (source.definitions.Feed(ch)) {
      collector.Reset();
    } else if (collector.Feed(ch, command) && !command.IsEmpty()) {
      Print({{"type", "command"}, {"line", command.ToUtf8()}});
    }
  }
  return 0;
}

CLI::App* Add(CLI::App& app) {
  options = Options{};  // the tool may be run more than once in one process
  CLI::App* sub = app.add_subcommand(
      "parse", "Run a source script over a byte capture; print packets, fields and command lines");
  sub->add_option("script", options.script, "source script (*.rss)")->required();
  // Leaving it out keeps "-", which means standard input.
  sub->add_option("input", options.input,
                  "captured bytes or a capture (*.tvcap), or - for standard input");
  sub->add_option("--charmode", options.charMode,
                  "code set: 0 single byte, 1 Unicode (two bytes, low first), 2 native (UTF-8)")
      ->check(CLI::Range(0, 2));
  sub->add_flag("--events", options.events, "print the debug events (HDR, BDY, TRL)");
  sub->add_option("--name", options.name, "source name shown in the events");
  sub->add_option("--profile", options.profile,
                  "settings file whose \\Sources\\Fields\\BufferSize applies");
  // NonNegativeNumber means -1 can only come from the default.
  sub->add_option("--buffer-size", options.bufferSize, "packet buffer capacity in characters")
      ->check(CLI::NonNegativeNumber);
  return sub;
}

// Static construction registers the subcommand before main runs.
static CliRegistration registration{{"parse", Add, Run}};

}  // namespace
