/*
 * Holds the less common extraction cases: a fixed length, a stop of several characters, and digit
 * decoding. It also builds the name's character mask and sets a match directly.
 */
#include "sources/t_field.h"

#include "sources/t_field_string_processor.h"

void TField::SetName(const KString& name) {
  name_ = name;
  nameMask_ = 0;
  // Sets bit (ch & 63) for each character. Characters that share the low six bits share a bit, so
  // the mask can only say "maybe".
  for (const char16_t ch : name_) nameMask_ |= uint64_t{1} << (ch & 63);
}

void TField::ExtractSlowly(std::u16string_view text, int& pos, TFieldStringProcessor& processor,
                           int maxLength) {
  matched_ = false;
  if (pos < 0) pos = 0;
  const int size = static_cast<int>(text.size());
  const int remaining = pos < size ? size - pos : 0;
  if (length_ >= 0) {
    if (remaining < length_) {
      // Too short: the rest is used up, and the value stays empty.
      value_.Clear();
      pos = size;
      return;
    }
    value_.Assign(text.substr(static_cast<size_t>(pos), static_cast<size_t>(length_)));
    pos += length_;
    matched_ = true;
  } else if (!stop_.IsEmpty()) {
    const std::u16string_view rest = text.substr(static_cast<size_t>(size - remaining));
    const size_t found = rest.find(stop_.View());
    // Without the stop, the rest becomes the value but the field counts as unmatched.
    if (found == std::u16string_view::npos) {
      value_.Assign(rest);
      pos = size;
      return;
    }
    value_.Assign(rest.substr(0, found));
    pos += static_cast<int>(found) + stop_.Length();
    matched_ = true;
  } else {
    // With neither a length nor a stop, nothing is consumed and the field stays unmatched.
    value_.Clear();
    return;
  }
  if (decode_ != Decode::kNone) DecodeValue();
  if (!process_.IsEmpty()) Reprocess(processor, maxLength);
}

void TField::DecodeValue() {
  // Only the low four bits count. For example, 0x35 gives '5'. Inverted, 0x3A gives 0xA ^ 0xF = 5,
  // and 0x30 gives 15, a blank.
  const int invert = decode_ == Decode::kInvertedDigits ? 0x0F : 0;
  for (int i = 0; i < value_.Length(); ++i) {
    const int digit = (value_.At(i) & 0x0F) ^ invert;
    value_.SetAt(i, digit <= 9 ? static_cast<char16_t>(u'0' + digit) : u' ');
  }
}

void TField::Reprocess(TFieldStringProcessor& processor, int maxLength) {
  processor.Process(process_, value_, maxLength);
}

void TField::SetMatch(std::u16string_view value) {
  value_.Assign(value);
  matched_ = true;
}
