/*
 * Echoes what the sources read to a debug connection, chosen by the \Sources\DebugPort setting.
 * Each pass runs BeginPass, then Echo or Event calls from the sources, then EndPass, which reads
 * keys typed by the client and writes the pass's bytes. Output collects in pending_ up to
 * kMaxPassBytes a pass; what does not fit is counted and reported now and then. Characters are
 * numbered by counter_, and each output line starts with that count so the reader can place each
 * byte.
 */
#include "ports/k_debug_port.h"

#include <cstdio>
#include <string>

#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "config/k_r_group.h"
#include "config/k_r_string.h"
#include "ports/k_port_menus.h"
#include "ports/k_tcp_socket.h"

namespace {

// Keys typed on the debug connection are read at most this many per pass,
// so a flood there cannot hold up the sources.
constexpr int kMaxKeysPerPass = 4096;
// Dropped echo is reported at most this often.
constexpr int64_t kDropLogIntervalMs = 10000;

}  // namespace

KDebugPort::KDebugPort(const KPortSettings& settings) {
  KPortMenus::BuildDebugMenu(menu_, settings);
}

KDebugPort::~KDebugPort() {
  Unwatch();
  if (stream_) stream_->Close();
}

bool KDebugPort::SetSpec(const KString& spec) {
  spec_ = spec;
  // The menu is handed the old stream, so it can return it or a new one for this spec.
  stream_ = menu_.Make(spec, std::move(stream_));
  // Clears the counter before the stream opens, so the new client starts from 000000.
  Reset();
  const bool opened = stream_->SetSpec(spec);
  if (const uint16_t chosen = KTCPSocket::ChosenPort(stream_.get(), spec)) {
    KString line(u"Debug port \"");
    line.Append(spec);
    line.Append(u"\" listens on port ");
    line.AppendInt(chosen);
    KLog::Log(line, KLog::kMessage);
  }
  return opened;
}

bool KDebugPort::Watch(KRGroup& root) {
  Unwatch();
  setting_ = root.LookupString(u"\\Sources\\DebugPort");
  // With no such setting the port gets spec "0".
  if (!setting_) return SetSpec(KString(u"0"));
  setting_->SetHandler([this](KRString& node, const KString& value, intptr_t) {
    node.Assign(value);
    SetSpec(value);
    return true;
  });
  return SetSpec(setting_->Value());
}

void KDebugPort::Unwatch() {
  // The handler captures this, so it is taken off before the port goes away.
  if (setting_) setting_->SetHandler(nullptr);
  setting_ = nullptr;
}

void KDebugPort::Reset() {
  counter_ = 0;
  filter_ = kAllSources;
  room_ = 0;
  pending_.clear();
}

void KDebugPort::CollectWaits(KWaitSet& set) const {
  if (stream_) stream_->CollectWaits(set);
}

bool KDebugPort::BeginPass() {
  active_ = stream_ && stream_->IsOpen();
  if (active_) {
    // A new client on a listening port starts from 000000, even when it
    // replaced the last one between two passes.
    if (auto* tcp = dynamic_cast<KTCPSocket*>(stream_.get())) {
      if (tcp->Generation() != generation_) {
        generation_ = tcp->Generation();
        Reset();
      }
    }
  }
  return active_;
}

std::string KDebugPort::EchoPiece(int ch) {
  if (ch >= 32 && ch <= 126) return std::string(1, static_cast<char>(ch));
  char piece[16];
  // Masking to 16 bits keeps the piece at most "[FFFF]", six bytes; a byte such as 10 becomes
  // "[0A]".
  std::snprintf(piece, sizeof piece, "[%02X]", static_cast<unsigned>(ch) & 0xFFFFu);
  return piece;
}

void KDebugPort::Send(const char* bytes, size_t count) {
  // A piece that would pass kMaxPassBytes is dropped whole and counted, never cut.
  if (pending_.size() + count > kMaxPassBytes) {
    dropped_ += static_cast<int64_t>(count);
    return;
  }
  pending_.append(bytes, count);
}

void KDebugPort::Flush() {
  if (!pending_.empty()) {
    const auto size = static_cast<int64_t>(pending_.size());
    try {
      stream_->Write(pending_.data(), static_cast<int>(pending_.size()));
    } catch (const KXStream& error) {
      // Bytes beyond the positive Count the error reports are counted as dropped.
      dropped_ += size - (error.Count() > 0 ? error.Count() : 0);
    } catch (const KX&) {
      dropped_ += size;
    }
    pending_.clear();
  }
  if (dropped_ > droppedLogged_) {
    const int64_t now = KWaitSet::NowMs();
    // The first report goes out at once; later ones wait 10 s, and drops in between add to the
    // next report's count.
    if (lastDropLogMs_ == 0 || now - lastDropLogMs_ >= kDropLogIntervalMs) {
      lastDropLogMs_ = now;
      KString line(u"Debug port: the reader is too slow, echo bytes dropped: ");
      line.Append(KString(std::to_string(dropped_ - droppedLogged_).c_str()));
      KLog::Log(line, KLog::kMessage);
      droppedLogged_ = dropped_;
    }
  }
}

void KDebugPort::StartLine() {
  char head[24];
  // Counter 123 gives "\r\n000123:"; room_ then limits how many echo bytes follow on that line.
  std::snprintf(head, sizeof head, "\r\n%06d:", counter_);
  Send(head);
  room_ = kLineRoom;
}

void KDebugPort::Echo(int sourceIndex, int ch) {
  if (!active_ || !Shows(sourceIndex)) return;
  char piece[16];
  int length = 1;
  if (ch >= 32 && ch <= 126) {
    piece[0] = static_cast<char>(ch);
  } else {
    length = std::snprintf(piece, sizeof piece, "[%02X]", static_cast<unsigned>(ch) & 0xFFFFu);
  }
  // Reset sets room_ to 0, so the first echo after it always starts a line.
  if (length > room_) StartLine();
  Send(piece, static_cast<size_t>(length));
  room_ -= length;
  ++counter_;
}

void KDebugPort::Event(int sourceIndex, const KString& text) {
  if (!active_ || !Shows(sourceIndex)) return;
  StartLine();
  if (text.Length() > kLineRoom) StartLine();
  // One byte per character, as the port writes text.
  Send(text.ToLatin1());
  StartLine();
}

void KDebugPort::EndPass() {
  if (!active_) {
    Reset();
    return;
  }
  char16_t keys[256];
  for (int taken = 0; taken < kMaxKeysPerPass;) {
    int count = 0;
    try {
      count = stream_->ReadAvailableChars(keys, 256);
    } catch (const KX&) {
      // A failed connection shows at the next pass.
    }
    if (count == 0) break;
    taken += count;
    for (int i = 0; i < count; ++i) {
      const char16_t ch = keys[i];
      // Typing 1 to 9 shows only source 0 to 8 (typing 3 gives filter_ 2), and 0 shows all; every
      // key is echoed back.
      if (ch >= u'0' && ch <= u'9') filter_ = ch == u'0' ? kAllSources : ch - u'1';
      const char back = static_cast<char>(ch);
      Send(&back, 1);
    }
  }
  Flush();
  try {
    stream_->FlushOutput();
  } catch (const KX&) {
  }
}
