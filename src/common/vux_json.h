// A small JSON reader and writer over UTF-16 text. A Document owns a tree of
// values; callers navigate and edit it through Handles, which own nothing.
//
// Numbers are integers only (32 or 64 bits); there is no floating-point kind.
// Object members are ordered by ordinal comparison of their names, so the
// writer's output does not depend on the order in which members were set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cf::VuxJson {

// Type codes stored in every value.
inline constexpr int kTypeNull = 1;
inline constexpr int kTypeObject = 2;
inline constexpr int kTypeBool = 3;
inline constexpr int kTypeString = 4;
inline constexpr int kTypeLong = 5;
inline constexpr int kTypeLongLong = 6;
inline constexpr int kTypeArray = 8;

// Parse error codes. 2 has never been used.
inline constexpr int kErrorObjectExpected = 1;      // no "{" where an object starts
inline constexpr int kErrorStringExpected = 3;      // no '"' where a string starts
inline constexpr int kErrorStringUnterminated = 4;  // the text ends inside a string
inline constexpr int kErrorMinusAtEnd = 5;          // a "-" is the last character
inline constexpr int kErrorColonExpected = 6;       // no ":" after a member name
inline constexpr int kErrorSeparatorExpected = 7;   // no "," or closing bracket after a value
inline constexpr int kErrorBadEscape = 8;           // unknown escape, \u0000 or bad \u digits
inline constexpr int kErrorBadValue = 9;            // a value that cannot be read
inline constexpr int kErrorArrayExpected = 10;      // no "[" where an array starts

// Containers nested deeper than this fail with kErrorBadValue, so that hostile
// input cannot exhaust the stack of the reader, the writer or the destructor.
inline constexpr int kMaxDepth = 512;

// Where a parse failed. Line and column are 1-based and count UTF-16 units;
// the column counts characters since the last line feed. -1 when no error.
struct Error {
  int code = 0;
  int line = -1;
  int column = -1;
};

class Reader;  // reading state; lives in the implementation
class Value;

// A non-owning (parent, value) pair. The default handle is empty and stands
// for "no value". A handle dangles once its value is replaced through another
// handle, or when the document is parsed again or destroyed.
//
// Navigation never fails: missing members are created as null, wrong kinds
// give the empty handle, and getters of the wrong kind give nothing.
class Handle {
 public:
  Handle() = default;
  Handle(Value* parent, Value* value) : parent_(parent), value_(value) {}

  bool IsEmpty() const { return value_ == nullptr; }
  // The value's type code, or 0 for the empty handle.
  int Type() const;
  bool IsNull() const { return Type() == kTypeNull; }

  // True when the value is an object holding the member.
  bool HasMember(std::u16string_view name) const;
  // The member of an object value, created as null when absent. A value of
  // another kind that has a parent is first replaced there by an empty
  // object; without a parent the result is the empty handle.
  Handle Member(std::u16string_view name);

  // Array elements; 0 and the empty handle for anything but an array.
  size_t Size() const;
  Handle At(size_t index) const;

  std::optional<std::u16string> GetString() const;
  // The number of a 32- or 64-bit integer value.
  std::optional<int64_t> GetInt64() const;

  // Replace the value in its parent by a new one (so a boolean fact set with
  // SetInt is stored as 1 or 0). A value without a parent is left alone.
  void SetInt(int number);
  void SetString(std::u16string_view text);

  Value* value() const { return value_; }
  Value* parent() const { return parent_; }

 protected:
  Value* parent_ = nullptr;
  Value* value_ = nullptr;

 private:
  // Puts `fresh` in the place of value_ inside parent_ and returns it. The
  // old value is destroyed, which may be this very object.
  Value* Replace(std::unique_ptr<Value> fresh);
};

// Every value knows its parent (the Handle part), its type code and its place
// in the parent: an index in an array or a name in an object.
class Value : public Handle {
 public:
  virtual ~Value();
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // Reads this value from the reader's position; true when it was parsed.
  virtual bool ReadFrom(Reader& reader) = 0;
  // Appends the value's text. Compact unless `pretty`, in which case container
  // elements go on their own lines, `indent` + `step` spaces in.
  virtual void WriteTo(std::u16string& text, bool pretty, int indent, int step) const = 0;

  int type() const { return type_; }

 protected:
  explicit Value(int type) : Handle(nullptr, this), type_(type) {}

 private:
  friend class Handle;
  friend class ValueArray;
  friend class ValueObject;

  const int type_;
  size_t index_ = 0;                      // in an array parent
  const std::u16string* name_ = nullptr;  // in an object parent: the member's key
};

class ValueNull final : public Value {
 public:
  ValueNull() : Value(kTypeNull) {}
  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;
};

class ValueBool final : public Value {
 public:
  explicit ValueBool(bool flag = false) : Value(kTypeBool), flag_(flag) {}
  bool flag() const { return flag_; }
  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  bool flag_;
};

class ValueString final : public Value {
 public:
  explicit ValueString(std::u16string text = {}) : Value(kTypeString), text_(std::move(text)) {}
  const std::u16string& text() const { return text_; }
  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  std::u16string text_;
};

class ValueLong final : public Value {
 public:
  explicit ValueLong(int32_t number = 0) : Value(kTypeLong), number_(number) {}
  int32_t number() const { return number_; }
  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  int32_t number_;
};

class ValueLongLong final : public Value {
 public:
  explicit ValueLongLong(int64_t number = 0) : Value(kTypeLongLong), number_(number) {}
  int64_t number() const { return number_; }
  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  int64_t number_;
};

class ValueArray final : public Value {
 public:
  ValueArray() : Value(kTypeArray) {}

  size_t size() const { return items_.size(); }
  Value* at(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  Value* Append(std::unique_ptr<Value> item);

  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  friend class Handle;
  std::vector<std::unique_ptr<Value>> items_;
};

class ValueObject final : public Value {
 public:
  using Members = std::map<std::u16string, std::unique_ptr<Value>, std::less<>>;

  ValueObject() : Value(kTypeObject) {}

  const Members& members() const { return members_; }
  Value* Find(std::u16string_view name) const;
  // Adds or replaces the member and returns it.
  Value* Set(std::u16string_view name, std::unique_ptr<Value> member);

  bool ReadFrom(Reader& reader) override;
  void WriteTo(std::u16string& text, bool pretty, int indent, int step) const override;

 private:
  friend class Handle;
  Members members_;
};

// Owns the root value (of any kind) and the error of the last Parse.
class Document : public Handle {
 public:
  Document() = default;
  ~Document();
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;

  // Replaces any earlier root. True on success; on failure there is no root
  // and error() tells what went wrong and where.
  bool Parse(std::u16string_view text);

  // As Handle::Member, but an empty object root is created when there is none.
  Handle Member(std::u16string_view name);

  // The root's compact text, or empty text when there is no root.
  std::u16string ToText() const;

  Value* root() const { return root_.get(); }
  const Error& error() const { return error_; }

 private:
  std::unique_ptr<Value> root_;
  Error error_;
};

}  // namespace cf::VuxJson
