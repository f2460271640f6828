/*
 * Plays a byte stream into one layout through a lone set of packet definitions loaded from a
 * script. Feed widens the bytes to characters and hands them to the definitions until all are
 * used; a finished packet comes back through PacketComplete, which gives it to the layout with its
 * definition index and then to the caller's sink.
 */
#include "layout/t_layout_feed.h"

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_x.h"
#include "layout/t_layout.h"
#include "sources/t_script_reader.h"

TLayoutFeed::TLayoutFeed(TLayout& layout, KString sourceName)
    : layout_(layout), name_(std::move(sourceName)) {
  index_.Add(definitions_);
}

bool TLayoutFeed::LoadScript(const std::string& path, int packetBufferSize, std::string& error) {
  KBufferedFile script(KString(std::string_view(path)), 4096);
  try {
    script.Open(KFile::kRead, KFile::kOpenExisting);
  } catch (const KX& failure) {
    error = "cannot open script " + path + " (" + std::to_string(failure.Code()) + ")";
    return false;
  }
  definitions_.Clear();
  TScriptReader(processor_, packetBufferSize).Load(definitions_, this, script);
  return true;
}

void TLayoutFeed::Feed(std::span<const uint8_t> bytes) {
  // Each byte becomes one UTF-16 unit of the same value, so bytes map to U+0000 to U+00FF.
  chars_.assign(bytes.begin(), bytes.end());
  const std::u16string_view text(chars_);
  for (size_t at = 0; at < text.size();) {
    bool completed = false;
    // Feed returns how many characters it used; the loop goes on from there until the text is used
    // up.
    at += definitions_.Feed(text.substr(at), collector_, completed);
    if (completed && command_ && !collector_.PreviousCommand().IsEmpty()) {
      command_(collector_.PreviousCommand());
    }
  }
}

void TLayoutFeed::PacketComplete(TFields& definition) {
  layout_.OnPacket(definition, index_.IndexOf(definition));
  if (packet_) packet_(definition);
}
