#include "common/vux_json.h"

#include <limits>
#include <utility>

namespace cf::VuxJson {

// Reading state: the text and the current position. The first error of a
// reading wins; later failures up the nesting only unwind.
class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Sees(char16_t c) const { return !AtEnd() && text_[pos_] == c; }
  char16_t Peek() const { return text_[pos_]; }  // only when !AtEnd()
  void Advance() { ++pos_; }
  size_t pos() const { return pos_; }

  void SkipWhitespace() {
    while (!AtEnd()) {
      const char16_t c = text_[pos_];
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
      ++pos_;
    }
  }

  bool ConsumeWord(std::u16string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  void Fail(int code) { Fail(code, pos_); }
  void Fail(int code, size_t at) {
    if (error_code_ != 0) return;
    error_code_ = code;
    error_pos_ = at;
  }
  int error_code() const { return error_code_; }
  size_t error_pos() const { return error_pos_; }

  // Nesting bookkeeping for containers.
  bool Enter() {
    if (depth_ >= kMaxDepth) return false;
    ++depth_;
    return true;
  }
  void Leave() { --depth_; }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  int error_code_ = 0;
  size_t error_pos_ = 0;
};

namespace {

class DepthGuard {
 public:
  explicit DepthGuard(Reader& reader) : reader_(reader), entered_(reader.Enter()) {}
  ~DepthGuard() {
    if (entered_) reader_.Leave();
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  Reader& reader_;
  bool entered_;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendAscii(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void AppendLine(std::u16string& out, int indent) {
  out.push_back(u'\n');
  out.append(static_cast<size_t>(indent > 0 ? indent : 0), u' ');
}

// An optional minus and decimal digits. Without digits the reading fails with
// no error of its own (the caller knows what was expected there), except for a
// minus at the very end of the text.
//
// Numbers that do not fit in 64 bits are rejected with kErrorBadValue at the
// digit that overflows. Letting them wrap would hand callers a different
// number than the text holds, silently.
bool ReadInteger(Reader& reader, int64_t& out) {
  reader.SkipWhitespace();
  bool negative = false;
  if (reader.Sees(u'-')) {
    negative = true;
    reader.Advance();
    if (reader.AtEnd()) {
      reader.Fail(kErrorMinusAtEnd);
      return false;
    }
  }
  if (reader.AtEnd() || !IsDigit(reader.Peek())) return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  while (!reader.AtEnd() && IsDigit(reader.Peek())) {
    const unsigned digit = reader.Peek() - u'0';
    if (magnitude > (limit - digit) / 10) {
      reader.Fail(kErrorBadValue);
      return false;
    }
    magnitude = magnitude * 10 + digit;
    reader.Advance();
  }
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// A quoted string with its escapes resolved. Escape errors point at the
// backslash; running out of text anywhere inside is kErrorStringUnterminated
// at the end of the text.
bool ReadString(Reader& reader, std::u16string& out) {
  reader.SkipWhitespace();
  if (!reader.Sees(u'"')) {
    reader.Fail(kErrorStringExpected);
    return false;
  }
  reader.Advance();
  out.clear();
  for (;;) {
    if (reader.AtEnd()) {
      reader.Fail(kErrorStringUnterminated);
      return false;
    }
    char16_t c = reader.Peek();
    const size_t backslash = reader.pos();
    reader.Advance();
    if (c == u'"') return true;
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (reader.AtEnd()) {
      reader.Fail(kErrorStringUnterminated);
      return false;
    }
    c = reader.Peek();
    reader.Advance();
    switch (c) {
      case u'"':
      case u'/':
      case u'\\':
        out.push_back(c);
        break;
      case u'b':
        out.push_back(u'\b');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      case u'n':
        out.push_back(u'\n');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      case u'u': {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
          if (reader.AtEnd()) {
            reader.Fail(kErrorStringUnterminated);
            return false;
          }
          const int digit = HexValue(reader.Peek());
          if (digit < 0) {
            reader.Fail(kErrorBadEscape, backslash);
            return false;
          }
          unit = unit * 16 + static_cast<unsigned>(digit);
          reader.Advance();
        }
        if (unit == 0) {
          reader.Fail(kErrorBadEscape, backslash);
          return false;
        }
        out.push_back(static_cast<char16_t>(unit));
        break;
      }
      default:
        reader.Fail(kErrorBadEscape, backslash);
        return false;
    }
  }
}

void AppendQuoted(std::u16string& out, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out.push_back(u'"');
  for (const char16_t c : text) {
    switch (c) {
      case u'"':
        out.append(u"\\\"");
        break;
      case u'\\':
        out.append(u"\\\\");
        break;
      case u'/':
        out.append(u"\\/");
        break;
      case u'\b':
        out.append(u"\\b");
        break;
      case u'\f':
        out.append(u"\\f");
        break;
      case u'\n':
        out.append(u"\\n");
        break;
      case u'\r':
        out.append(u"\\r");
        break;
      case u'\t':
        out.append(u"\\t");
        break;
      default:
        if (c < 32 || (c >= 127 && c <= 255)) {
          out.append(u"\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(u'"');
}

std::unique_ptr<Value> MakeValue(int type) {
  switch (type) {
    case kTypeNull:
      return std::make_unique<ValueNull>();
    case kTypeObject:
      return std::make_unique<ValueObject>();
    case kTypeBool:
      return std::make_unique<ValueBool>();
    case kTypeString:
      return std::make_unique<ValueString>();
    case kTypeLong:
      return std::make_unique<ValueLong>();
    case kTypeLongLong:
      return std::make_unique<ValueLongLong>();
    case kTypeArray:
      return std::make_unique<ValueArray>();
  }
  return nullptr;
}

// Reads "<open> item, item ... <close>" around the items that read_item
// reads, with the nesting bound held while inside.
template <typename ReadItem>
bool ReadContainer(Reader& reader, char16_t open, char16_t close, int expected_error,
                   ReadItem read_item) {
  reader.SkipWhitespace();
  if (!reader.Sees(open)) {
    reader.Fail(expected_error);
    return false;
  }
  DepthGuard depth(reader);
  if (!depth) {
    reader.Fail(kErrorBadValue);
    return false;
  }
  reader.Advance();
  reader.SkipWhitespace();
  if (reader.Sees(close)) {
    reader.Advance();
    return true;
  }
  for (;;) {
    if (!read_item()) return false;
    reader.SkipWhitespace();
    if (reader.Sees(u',')) {
      reader.Advance();
    } else if (reader.Sees(close)) {
      reader.Advance();
      return true;
    } else {
      reader.Fail(kErrorSeparatorExpected);
      return false;
    }
  }
}

// A value inside a container; its first character selects the kind. A value
// that fails is kErrorBadValue at its start unless something inside it
// already reported a more precise error.
std::unique_ptr<Value> ReadElement(Reader& reader) {
  reader.SkipWhitespace();
  const size_t start = reader.pos();
  int type = 0;
  if (!reader.AtEnd()) {
    const char16_t c = reader.Peek();
    if (c == u'"') {
      type = kTypeString;
    } else if (c == u'-' || IsDigit(c)) {
      type = kTypeLongLong;
    } else if (c == u'[') {
      type = kTypeArray;
    } else if (c == u't' || c == u'f') {
      type = kTypeBool;
    } else if (c == u'n') {
      type = kTypeNull;
    } else if (c == u'{') {
      type = kTypeObject;
    }
  }
  std::unique_ptr<Value> value = MakeValue(type);
  if (!value || !value->ReadFrom(reader)) {
    reader.Fail(kErrorBadValue, start);
    return nullptr;
  }
  return value;
}

Error Locate(std::u16string_view text, int code, size_t pos) {
  int line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < pos && i < text.size(); ++i) {
    if (text[i] == u'\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{code, line, static_cast<int>(pos - line_start + 1)};
}

}  // namespace

// --- Handle ---------------------------------------------------------------

int Handle::Type() const { return value_ ? value_->type() : 0; }

bool Handle::HasMember(std::u16string_view name) const {
  return Type() == kTypeObject && static_cast<const ValueObject*>(value_)->Find(name) != nullptr;
}

Handle Handle::Member(std::u16string_view name) {
  if (!value_) return {};
  Value* target = value_;
  if (target->type() != kTypeObject) {
    target = Replace(std::make_unique<ValueObject>());
    if (!target) return {};
  }
  // From here on only locals: the replacement may have destroyed *this.
  auto* object = static_cast<ValueObject*>(target);
  Value* member = object->Find(name);
  if (!member) member = object->Set(name, std::make_unique<ValueNull>());
  return Handle(object, member);
}

size_t Handle::Size() const {
  return Type() == kTypeArray ? static_cast<const ValueArray*>(value_)->size() : 0;
}

Handle Handle::At(size_t index) const {
  if (Type() != kTypeArray) return {};
  Value* item = static_cast<const ValueArray*>(value_)->at(index);
  return item ? Handle(value_, item) : Handle();
}

std::optional<std::u16string> Handle::GetString() const {
  if (Type() != kTypeString) return std::nullopt;
  return static_cast<const ValueString*>(value_)->text();
}

std::optional<int64_t> Handle::GetInt64() const {
  switch (Type()) {
    case kTypeLong:
      return static_cast<const ValueLong*>(value_)->number();
    case kTypeLongLong:
      return static_cast<const ValueLongLong*>(value_)->number();
  }
  return std::nullopt;
}

void Handle::SetInt(int number) { Replace(std::make_unique<ValueLong>(number)); }

void Handle::SetString(std::u16string_view text) {
  Replace(std::make_unique<ValueString>(std::u16string(text)));
}

Value* Handle::Replace(std::unique_ptr<Value> fresh) {
  Value* old = value_;
  // The value itself knows where it sits; a handle's parent may be stale.
  Value* parent = old ? old->parent_ : nullptr;
  if (!parent) return nullptr;
  const bool self = static_cast<Handle*>(old) == this;
  Value* placed = fresh.get();
  placed->parent_ = parent;
  if (parent->type() == kTypeArray) {
    auto& items = static_cast<ValueArray*>(parent)->items_;
    placed->index_ = old->index_;
    items[old->index_] = std::move(fresh);  // destroys old
  } else {
    auto& members = static_cast<ValueObject*>(parent)->members_;
    auto slot = members.find(*old->name_);
    placed->name_ = &slot->first;
    slot->second = std::move(fresh);  // destroys old
  }
  if (!self) {
    parent_ = parent;
    value_ = placed;
  }
  return placed;
}

// --- values ----------------------------------------------------------------

Value::~Value() = default;

bool ValueNull::ReadFrom(Reader& reader) {
  reader.SkipWhitespace();
  return reader.ConsumeWord(u"null");
}

void ValueNull::WriteTo(std::u16string& text, bool, int, int) const { text.append(u"null"); }

bool ValueBool::ReadFrom(Reader& reader) {
  reader.SkipWhitespace();
  if (reader.ConsumeWord(u"true")) {
    flag_ = true;
    return true;
  }
  if (reader.ConsumeWord(u"false")) {
    flag_ = false;
    return true;
  }
  return false;
}

void ValueBool::WriteTo(std::u16string& text, bool, int, int) const {
  text.append(flag_ ? u"true" : u"false");
}

bool ValueString::ReadFrom(Reader& reader) { return ReadString(reader, text_); }

void ValueString::WriteTo(std::u16string& text, bool, int, int) const { AppendQuoted(text, text_); }

bool ValueLong::ReadFrom(Reader& reader) {
  reader.SkipWhitespace();
  const size_t start = reader.pos();
  int64_t number = 0;
  if (!ReadInteger(reader, number)) return false;
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    reader.Fail(kErrorBadValue, start);
    return false;
  }
  number_ = static_cast<int32_t>(number);
  return true;
}

void ValueLong::WriteTo(std::u16string& text, bool, int, int) const {
  AppendAscii(text, std::to_string(number_));
}

bool ValueLongLong::ReadFrom(Reader& reader) { return ReadInteger(reader, number_); }

void ValueLongLong::WriteTo(std::u16string& text, bool, int, int) const {
  AppendAscii(text, std::to_string(number_));
}

Value* ValueArray::Append(std::unique_ptr<Value> item) {
  Value* placed = item.get();
  placed->parent_ = this;
  placed->index_ = items_.size();
  items_.push_back(std::move(item));
  return placed;
}

bool ValueArray::ReadFrom(Reader& reader) {
  items_.clear();
  return ReadContainer(reader, u'[', u']', kErrorArrayExpected, [&] {
    std::unique_ptr<Value> item = ReadElement(reader);
    if (!item) return false;
    Append(std::move(item));
    return true;
  });
}

void ValueArray::WriteTo(std::u16string& text, bool pretty, int indent, int step) const {
  text.push_back(u'[');
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) text.push_back(u',');
    if (pretty) AppendLine(text, indent + step);
    items_[i]->WriteTo(text, pretty, indent + step, step);
  }
  if (pretty && !items_.empty()) AppendLine(text, indent);
  text.push_back(u']');
}

Value* ValueObject::Find(std::u16string_view name) const {
  auto it = members_.find(name);
  return it == members_.end() ? nullptr : it->second.get();
}

Value* ValueObject::Set(std::u16string_view name, std::unique_ptr<Value> member) {
  auto [slot, inserted] = members_.insert_or_assign(std::u16string(name), std::move(member));
  Value* placed = slot->second.get();
  placed->parent_ = this;
  placed->name_ = &slot->first;
  return placed;
}

bool ValueObject::ReadFrom(Reader& reader) {
  members_.clear();
  std::u16string name;
  return ReadContainer(reader, u'{', u'}', kErrorObjectExpected, [&] {
    if (!ReadString(reader, name)) return false;
    reader.SkipWhitespace();
    if (!reader.Sees(u':')) {
      reader.Fail(kErrorColonExpected);
      return false;
    }
    reader.Advance();
    std::unique_ptr<Value> member = ReadElement(reader);
    if (!member) return false;
    Set(name, std::move(member));  // a repeated name keeps the later value
    return true;
  });
}

void ValueObject::WriteTo(std::u16string& text, bool pretty, int indent, int step) const {
  text.push_back(u'{');
  bool first = true;
  for (const auto& [name, member] : members_) {
    if (!first) text.push_back(u',');
    first = false;
    if (pretty) AppendLine(text, indent + step);
    AppendQuoted(text, name);
    text.append(pretty ? u": " : u":");
    member->WriteTo(text, pretty, indent + step, step);
  }
  if (pretty && !members_.empty()) AppendLine(text, indent);
  text.push_back(u'}');
}

// --- Document --------------------------------------------------------------

Document::~Document() = default;

Document::Document(Document&& other) noexcept
    : Handle(nullptr, other.root_.get()), root_(std::move(other.root_)), error_(other.error_) {
  other.value_ = nullptr;
}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    root_ = std::move(other.root_);
    value_ = root_.get();
    error_ = other.error_;
    other.value_ = nullptr;
  }
  return *this;
}

bool Document::Parse(std::u16string_view text) {
  root_.reset();
  value_ = nullptr;
  error_ = Error{};

  // The root may be of any kind but null; each kind is tried in turn on the
  // whole text and the first that reads wins. Text after the root is not
  // looked at.
  //
  // When every kind fails, the error reported is the one found furthest into
  // the text, the later attempt winning a tie. An attempt that stops at the
  // first character only says "not this kind", while one that got further
  // (into a string, an array, past a minus) found the real fault. For text
  // that no kind even starts on, this is the object attempt's error.
  static constexpr int kAttempts[] = {kTypeBool,   kTypeLongLong, kTypeLong,
                                      kTypeString, kTypeArray,    kTypeObject};
  int code = kErrorObjectExpected;
  size_t pos = 0;
  for (const int type : kAttempts) {
    Reader reader(text);
    std::unique_ptr<Value> attempt = MakeValue(type);
    if (attempt->ReadFrom(reader)) {
      root_ = std::move(attempt);
      value_ = root_.get();
      return true;
    }
    if (reader.error_code() != 0 && reader.error_pos() >= pos) {
      code = reader.error_code();
      pos = reader.error_pos();
    }
  }
  error_ = Locate(text, code, pos);
  return false;
}

Handle Document::Member(std::u16string_view name) {
  if (!root_) {
    root_ = std::make_unique<ValueObject>();
    value_ = root_.get();
  }
  return Handle::Member(name);
}

std::u16string Document::ToText() const {
  std::u16string text;
  if (root_) root_->WriteTo(text, false, 0, 0);
  return text;
}

}  // namespace cf::VuxJson
