/*
 * Cuts packets from a character stream one character at a time. While hunting, buffer_ holds a
 * sliding window the length of the header, which is checked each time it fills. Inside a packet,
 * it collects the body until the fixed body length or the trailer ends it. CompletePacket then
 * checks the optional check value, extracts every field in order from the body, tells the owner
 * and goes back to hunting. Each change of state writes a debug event.
 */
#include "sources/t_fields.h"

#include <algorithm>

#include "sources/t_debug_events.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields_owner.h"

TFields::TFields(TFieldsOwner* source, TFieldStringProcessor& processor, int bufferSize)
    : source_(source),
      header_(this),
      trailer_(this),
      buffer_(std::max(bufferSize, 0)),
      processor_(processor) {}

TField& TFields::AddField(const KString& name) {
  auto* field = new TField(this);
  field->SetName(name);
  fields_.Append(field);
  return *field;
}

TField* TFields::FindField(std::u16string_view name) const {
  for (TField* field : fields_.Items<TField>()) {
    if (field->Name().View() == name) return field;
  }
  return nullptr;
}

void TFields::CheckHeader() {
  bool found = false;
  if (header_.Process().IsEmpty()) {
    // Without a process string extraction is a plain comparison.
    found = buffer_.View() == header_.Name().View();
    if (found) header_.SetMatch(buffer_.View());
  } else {
    int pos = 0;
    // Extraction starts at position 0 of the whole window; the header counts only if its processed
    // value equals the name.
    header_.Extract(buffer_.View(), pos, processor_, buffer_.Capacity());
    found = header_.Matched() && header_.Value() == header_.Name();
  }
  if (found) Enter();
}

void TFields::EnterPacket(std::u16string_view header) {
  header_.SetMatch(header);
  Enter();
}

void TFields::Enter() {
  inPacket_ = true;
  // The header's characters are dropped, so the body starts empty.
  buffer_.Clear();
  WriteEvent(u"HDR");
}

void TFields::FeedCharacter(char16_t ch) {
  if (buffer_.IsFull()) {
    // A body that outgrew the buffer is dropped and the hunt starts over.
    buffer_.Clear();
    inPacket_ = false;
  }
  // With restart_ set, a character that may begin a header drops the packet collected so far.
  if (inPacket_ && restart_ && StartsHeader(ch)) {
    // The packet was cut short on the wire: this may be the next one.
    buffer_.Clear();
    inPacket_ = false;
  }
  if (!inPacket_) {
    const int headerLength = header_.Length();
    // For example, with a header length of 4, the window is cut to 3 before the append, so it
    // holds 4 again. A length below 1 keeps nothing, and the length never equals it, so no header
    // is ever checked.
    if (buffer_.Length() >= headerLength) {
      // Any length below 1 keeps nothing (and -2147483648 - 1 is no number).
      buffer_.TrimLeft(buffer_.Length() - (headerLength > 0 ? headerLength - 1 : 0));
    }
    buffer_.Append(ch);
    if (buffer_.Length() == headerLength) CheckHeader();
    return;
  }
  buffer_.Append(ch);
  if (bodyLength_ >= 0) {
    // A fixed body length ends the packet regardless of any trailer.
    if (buffer_.Length() >= bodyLength_) CompletePacket();
    return;
  }
  const int trailerLength = trailer_.Length();
  if (trailerLength < 0 || buffer_.Length() < trailerLength) return;
  // A plain trailer must end with this character, which saves the comparison on most characters.
  if (trailer_.Process().IsEmpty() && trailerLength > 0 &&
      ch != trailer_.Name().At(trailerLength - 1)) {
    return;
  }
  const std::u16string_view tail =
      buffer_.View().substr(static_cast<size_t>(buffer_.Length() - trailerLength));
  bool found = false;
  if (trailer_.Process().IsEmpty()) {
    found = tail == trailer_.Name().View();
    if (found) trailer_.SetMatch(tail);
  } else {
    int pos = 0;
    trailer_.Extract(tail, pos, processor_, buffer_.Capacity());
    found = trailer_.Matched() && trailer_.Value() == trailer_.Name();
  }
  if (!found) return;
  // The trailer is cut off so the fields see only the body.
  buffer_.Truncate(buffer_.Length() - trailerLength);
  CompletePacket();
}

bool TFields::TakeCheck() {
  // Places: each character's bits above the low four must equal its position. For example, the
  // third character must lie within 0x20–0x2F.
  if (check_.method == CheckMethod::kPlaces) {
    const std::u16string_view body = buffer_.View();
    for (size_t place = 0; place < body.size(); ++place) {
      if (static_cast<size_t>(body[place] >> 4) != place) return false;
    }
    return true;
  }
  const int length = check_.length;
  // `covered` is the count of body characters before the check characters.
  const int covered = buffer_.Length() - length;
  if (covered < 0) return false;
  const std::u16string_view body = buffer_.View();
  const std::u16string_view header = header_.Name().View();
  uint32_t check = 0;
  auto take = [&](std::u16string_view text) {
    for (const char16_t ch : text) {
      check = check_.method == CheckMethod::kSum ? check + ch : check ^ ch;
    }
  };
  // The header's characters after the first `skip` of them count as well.
  take(header.substr(std::min(static_cast<size_t>(check_.skip), header.size())));
  take(body.substr(0, static_cast<size_t>(covered)));
  // Only the low eight bits are compared.
  check &= 0xFF;
  uint32_t expected = 0;
  // A one-character check is that character's raw value. Longer checks are hex digits, so "3F" is
  // 63.
  if (length == 1) {
    expected = body[static_cast<size_t>(covered)];
  } else {
    for (const char16_t ch : body.substr(static_cast<size_t>(covered))) {
      uint32_t digit = 0;
      if (ch >= u'0' && ch <= u'9') {
        digit = ch - u'0';
      } else if ((ch | 0x20) >= u'a' && (ch | 0x20) <= u'f') {
        digit = (ch | 0x20) - u'a' + 10;
      } else {
        return false;
      }
      expected = expected * 16 + digit;
    }
  }
  if (expected != check) return false;
  // The check characters are dropped before the fields are extracted.
  buffer_.Truncate(covered);
  return true;
}

void TFields::CompletePacket() {
  if (check_.method != CheckMethod::kNone && !TakeCheck()) {
    // The values of the last good packet stay.
    ++badChecksums_;
    buffer_.Clear();
    inPacket_ = false;
    WriteEvent(u"BAD TRL");
    return;
  }
  int pos = 0;
  bool anyMatched = false;
  const std::u16string_view body = buffer_.View();
  for (TField* field : fields_.Items<TField>()) {
    field->Extract(body, pos, processor_, buffer_.Capacity());
    anyMatched = anyMatched || field->Matched();
  }
  // The owner is told only when at least one field matched.
  if (anyMatched && source_) source_->PacketComplete(*this);
  buffer_.Clear();
  inPacket_ = false;
  WriteEvent(anyMatched ? std::u16string_view(u"BDY TRL") : std::u16string_view(u"TRL"));
}

void TFields::WriteEventText(std::u16string_view words) {
  TDebugEvents* events = source_->DebugEvents();
  if (!events) return;
  KString text(u"{");
  text.Append(source_->SourceName());
  text.Append(u' ');
  text.Append(name_);
  text.Append(u' ');
  text.Append(words);
  text.Append(u'}');
  events->WriteEvent(text);
}
