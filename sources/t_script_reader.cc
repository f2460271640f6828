/*
 * Reads a packet script into a TPacketDefinitions list, either from a stream or from text, one
 * line at a time with each line capped at kMaxLineLength characters. ReadLine starts a new
 * definition on ";;NAME", skips ";" comments and hands every other non-empty line to
 * ReadAttributeLine for the current definition. An attribute line is cut into comma-separated
 * tokens by SplitTokens. Its first token picks body length, checksum, header, trailer or a new
 * text field, and the later "key=value" tokens set that choice. Unknown keywords and numbers that
 * do not parse leave the settings as they were.
 */
#include "sources/t_script_reader.h"

#include <algorithm>
#include <cstdint>

#include "base/k_number.h"
#include "base/k_x.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_packet_definitions.h"

namespace {

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t';
}

// The value after `keyword` when the token starts with it in any case.
bool TakeKeyword(const KString& token, std::u16string_view keyword, KString& value) {
  // Example: "Header=AB" taken with "header=" gives the value "AB".
  if (!token.StartsWith(keyword, true)) return false;
  value = token.Mid(static_cast<int>(keyword.size()));
  return true;
}

// A number that does not parse leaves the target as it was.
// A number as the script writes it (sign, "0x" hexadecimal, leading "0"
// octal); one that does not fit 32 bits does not parse, so "2147483648"
// never wraps round to a negative length.
void TakeNumber(const KString& text, int& target) {
  size_t pos = 0;
  int32_t value = 0;
  // ParseInt gives the value and, in pos, where the number ends. The digits are then scanned again
  // only to find the magnitude for the range check.
  if (!KNumber::ParseInt(text.View(), pos, value)) return;
  const std::u16string_view view = text.View();
  size_t at = 0;
  bool negative = false;
  if (at < view.size() && (view[at] == u'-' || view[at] == u'+')) negative = view[at++] == u'-';
  uint64_t base = 10;
  if (at < view.size() && view[at] == u'0') {
    base = 8;
    // "0x" counts as hexadecimal only when the parse went past the x. A lone "0" or a "0x" that
    // ParseInt stopped at stays octal.
    if (at + 1 < view.size() && (view[at + 1] == u'x' || view[at + 1] == u'X') && pos > at + 1) {
      base = 16;
      at += 2;
    }
  }
  uint64_t magnitude = 0;
  for (; at < pos; ++at) {
    const char16_t ch = view[at];
    const uint64_t digit = ch <= u'9' ? ch - u'0' : (ch | 0x20) - u'a' + 10;
    magnitude = magnitude * base + digit;
    // The scan stops as soon as the magnitude passes 2^31, so the 64-bit product can never
    // overflow.
    if (magnitude > (uint64_t{1} << 31)) return;
  }
  // 2^31 passes only with a minus sign: "-2147483648" is taken, "2147483648" is not.
  if (!negative && magnitude > 0x7FFFFFFFu) return;
  target = value;
}

}  // namespace

TScriptReader::TScriptReader(TFieldStringProcessor& processor, int packetBufferSize)
    : processor_(processor), packetBufferSize_(packetBufferSize) {}

// Unquoted tokens keep their blanks; leading blanks are skipped only to find an opening quote.
// Example: a, "b,c" ,d gives "a", "b,c" and " d". A trailing comma adds one empty token at the
// end.
std::vector<KString255> TScriptReader::SplitTokens(std::u16string_view line) {
  std::vector<KString255> tokens;
  const size_t size = line.size();
  size_t start = 0;
  for (;;) {
    size_t first = start;
    while (first < size && IsBlank(line[first])) ++first;
    if (first < size && line[first] == u'"') {
      // The content ends at the first quote followed only by blanks up to a
      // comma or the end; without one it runs to the end of the line.
      std::u16string_view content = line.substr(first + 1);
      size_t next = size;
      for (size_t quote = first + 1; quote < size; ++quote) {
        if (line[quote] != u'"') continue;
        size_t after = quote + 1;
        while (after < size && IsBlank(line[after])) ++after;
        if (after == size || line[after] == u',') {
          content = line.substr(first + 1, quote - first - 1);
          next = after;
          break;
        }
      }
      tokens.emplace_back(content);
      // The closing quote was the line's last non-blank, or there was no closing quote: no token
      // follows.
      if (next >= size) break;
      start = next + 1;
      continue;
    }
    const size_t comma = line.find(u',', start);
    tokens.emplace_back(
        line.substr(start, comma == std::u16string_view::npos ? size - start : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return tokens;
}

void TScriptReader::ReadAttributeLine(TFields& fields, std::u16string_view line) {
  const std::vector<KString255> tokens = SplitTokens(line);
  if (tokens.empty()) return;
  KString value;
  TField* field = nullptr;
  const KString& first = tokens.front();
  // The current length is the starting point, so a bad number keeps it. A negative length is
  // stored as given; -1 means packets end with the trailer.
  if (TakeKeyword(first, u"bodylength=", value)) {
    int length = fields.BodyLength();
    TakeNumber(value, length);
    fields.SetBodyLength(length);
    return;
  }
  if (TakeKeyword(first, u"checksum=", value)) {
    ReadChecksumLine(fields, value, tokens);
    return;
  }
  if (TakeKeyword(first, u"header=", value)) {
    processor_.Escape(value, std::max(packetBufferSize_, kTokenCapacity));
    field = &fields.Header();
    field->SetName(value);
  } else if (TakeKeyword(first, u"trailer=", value)) {
    processor_.Escape(value, std::max(packetBufferSize_, kTokenCapacity));
    field = &fields.Trailer();
    field->SetName(value);
  } else if (TakeKeyword(first, u"textfield=", value)) {
    // Beyond kMaxFields the whole line is ignored, its options included.
    if (fields.Fields().Count() >= kMaxFields) return;
    field = &fields.AddField(value);
  } else {
    return;
  }
  // The remaining tokens apply to the field picked above. Tokens that match no key, or a key not
  // allowed for that field, are skipped.
  for (size_t i = 1; i < tokens.size(); ++i) {
    const KString& token = tokens[i];
    if (TakeKeyword(token, u"length=", value)) {
      int length = field->Length();
      TakeNumber(value, length);
      field->SetLength(length);
    } else if (TakeKeyword(token, u"process=", value)) {
      field->SetProcess(value);
    } else if (TakeKeyword(token, u"stop=", value)) {
      processor_.Escape(value, std::max(packetBufferSize_, kTokenCapacity));
      field->SetStop(value);
    } else if (field != &fields.Header() && field != &fields.Trailer() &&
               TakeKeyword(token, u"decode=", value)) {
      // Text fields only, and known codings only; another changes nothing.
      if (value.EqualsNoCase(u"none")) field->SetDecoding(TField::Decode::kNone);
      if (value.EqualsNoCase(u"digits")) field->SetDecoding(TField::Decode::kDigits);
      if (value.EqualsNoCase(u"inverted-digits")) {
        field->SetDecoding(TField::Decode::kInvertedDigits);
      }
    } else if (field == &fields.Header() && TakeKeyword(token, u"restart=", value)) {
      // Any number other than zero turns restarting on; a bad number keeps the current setting.
      int restart = fields.RestartsOnHeader() ? 1 : 0;
      TakeNumber(value, restart);
      fields.SetRestartsOnHeader(restart != 0);
    }
  }
}

void TScriptReader::ReadChecksumLine(TFields& fields, const KString& method,
                                     const std::vector<KString255>& tokens) {
  // Starting from the current check keeps the length and skip when the line does not give them.
  TFields::Check check = fields.Checksum();
  if (method.EqualsNoCase(u"none")) {
    check.method = TFields::CheckMethod::kNone;
  } else if (method.EqualsNoCase(u"sum")) {
    check.method = TFields::CheckMethod::kSum;
  } else if (method.EqualsNoCase(u"xor")) {
    check.method = TFields::CheckMethod::kXor;
  } else if (method.EqualsNoCase(u"places")) {
    check.method = TFields::CheckMethod::kPlaces;
  } else {
    // Like a number that does not parse, an unknown method changes nothing.
    return;
  }
  KString value;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const KString& token = tokens[i];
    if (TakeKeyword(token, u"length=", value)) {
      int length = check.length;
      TakeNumber(value, length);
      // Only 1 or 2 check characters are accepted; any other length keeps the old one.
      if (length == 1 || length == 2) check.length = length;
    } else if (TakeKeyword(token, u"skip=", value)) {
      int skip = check.skip;
      TakeNumber(value, skip);
      if (skip >= 0) check.skip = skip;
    }
  }
  fields.SetChecksum(check);
}

void TScriptReader::ReadLine(TPacketDefinitions& definitions, TFieldsOwner* source,
                             TFields*& current, const KString& line) {
  // The ";;" test has to come before the ";" test, since every ";;" line also starts with ";". The
  // name is the rest of the line, untrimmed.
  if (line.StartsWith(u";;")) {
    if (definitions.Count() >= kMaxDefinitions) {
      // Its attribute lines must not land on the last accepted definition.
      current = nullptr;
      return;
    }
    current = new TFields(source, processor_, packetBufferSize_);
    current->SetName(line.Mid(2));
    definitions.List().Append(current);
  } else if (line.StartsWith(u";")) {
    // A comment.
  } else if (!line.IsEmpty() && current) {
    ReadAttributeLine(*current, line.View());
  }
}

bool TScriptReader::Load(TPacketDefinitions& definitions, TFieldsOwner* source, KStream& stream) {
  // The list is cleared first, so a stream that is not open leaves it empty and returns false.
  definitions.Clear();
  if (!stream.IsOpen()) return false;
  TFields* current = nullptr;
  KString line;
  for (;;) {
    line.Clear();
    // The end of the data and a failed read both end the script; what was
    // read before stays.
    bool ended = false;
    for (;;) {
      char16_t ch = 0;
      try {
        if (!stream.HasMore()) {
          ended = true;
          break;
        }
        ch = stream.ReadChar();
      } catch (const KX&) {
        ended = true;
        break;
      }
      // Only LF ends a line, so a CR before it stays at the line's end. Characters past
      // kMaxLineLength are still read but not kept.
      if (ch == u'\n') break;
      if (line.Length() < kMaxLineLength) line.Append(ch);
    }
    // A last line without an LF is still read; an empty one is not.
    if (ended && line.IsEmpty()) break;
    ReadLine(definitions, source, current, line);
    if (ended) break;
  }
  return true;
}

void TScriptReader::LoadText(TPacketDefinitions& definitions, TFieldsOwner* source,
                             std::u16string_view text) {
  definitions.Clear();
  TFields* current = nullptr;
  size_t start = 0;
  // A trailing LF adds no empty line, because the loop stops once start reaches the end of the
  // text.
  while (start < text.size()) {
    const size_t end = text.find(u'\n', start);
    const size_t stop = end == std::u16string_view::npos ? text.size() : end;
    const size_t length = std::min(stop - start, static_cast<size_t>(kMaxLineLength));
    ReadLine(definitions, source, current, KString(text.substr(start, length)));
    start = stop + 1;
  }
}
