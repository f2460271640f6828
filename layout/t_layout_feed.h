#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/k_string.h"
#include "sources/t_command_line_collector.h"
#include "sources/t_definition_index.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields_owner.h"
#include "sources/t_packet_definitions.h"

class TLayout;

// A lone source's packet definitions delivering straight to one layout: how
// a capture or a datagram is played into a layout without the program's
// sources (the command-line tool, benchmarks). Command lines sent between
// packets go to the caller.
class TLayoutFeed : public TFieldsOwner {
 public:
  using CommandSink = std::function<void(const KString& line)>;
  using PacketSink = std::function<void(TFields& definition)>;

  TLayoutFeed(TLayout& layout, KString sourceName);

  // False, with the reason, when the script cannot be opened.
  bool LoadScript(const std::string& path, int packetBufferSize, std::string& error);
  // 8-bit characters, as the demo feeds and most consoles send them.
  void Feed(std::span<const uint8_t> bytes);
  void OnCommand(CommandSink sink) { command_ = std::move(sink); }
  // Told of each packet after the layout has taken it.
  void OnPacket(PacketSink sink) { packet_ = std::move(sink); }

  TPacketDefinitions& Definitions() { return definitions_; }
  const TPacketDefinitions& Definitions() const { return definitions_; }

  KString SourceName() const override { return name_; }
  TDebugEvents* DebugEvents() override { return nullptr; }
  void PacketComplete(TFields& definition) override;

 private:
  TLayout& layout_;
  KString name_;
  TFieldStringProcessor processor_;
  TPacketDefinitions definitions_;
  TDefinitionIndex index_;
  TCommandLineCollector collector_;
  std::u16string chars_;
  CommandSink command_;
  PacketSink packet_;
};
