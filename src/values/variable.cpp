/*
 * Reads and writes a variable through its type descriptor and a pointer to its bytes. VarRef::get
 * decodes the bytes into a Value, and VarRef::assign converts a Value and encodes it back, both
 * switching on the type's kind. add_to and subtract_from chain the two around the arithmetic, and
 * increment and decrement go through them, so a changed variable is stored just as by an
 * assignment.
 */
#include "values/variable.h"

#include <cstring>

#include "values/decimal.h"
#include "values/picture.h"

namespace quillard::values {

namespace {

// Cuts a longer text and pads a shorter one with blanks, so exactly width bytes are written and no
// terminator follows.
void store_text(void* data, std::uint32_t width, std::string_view text) {
  auto* p = static_cast<char*>(data);
  std::size_t n = std::min<std::size_t>(text.size(), width);
  if (n > 0) std::memmove(p, text.data(), n);
  std::memset(p + n, ' ', width - n);
}

}  // namespace

// The view points into the variable itself and changes with it; get copies the characters into a
// Value.
std::string_view VarRef::stored_text() const {
  if (!data_ || !type_.is_text()) return {};
  return {static_cast<const char*>(data_), type_.width};
}

Value VarRef::get() const {
  if (!data_) return {};
  auto* bytes = static_cast<const unsigned char*>(data_);
  switch (type_.kind) {
    case TypeKind::kByte:
      return Value(bytes[0]);
    case TypeKind::kShort:
      return Value(static_cast<const Short*>(data_)->get());
    case TypeKind::kLong:
      return Value(static_cast<const Long*>(data_)->get());
    case TypeKind::kReal:
      return Value(static_cast<const Real*>(data_)->get());
    case TypeKind::kDecimal:
      return Value(decimal_decode(bytes, type_.digits, type_.decimals));
    case TypeKind::kString:
    case TypeKind::kGroup:
      return Value(stored_text());
    case TypeKind::kPictureString:
      if (type_.picture) return read_back(stored_text(), *type_.picture);
      return Value(stored_text());
  }
  return {};
}

void VarRef::assign(const Value& value) const {
  if (!data_) return;
  auto* bytes = static_cast<unsigned char*>(data_);
  switch (type_.kind) {
    case TypeKind::kByte:
      bytes[0] = value.as_byte();
      return;
    case TypeKind::kShort:
      static_cast<Short*>(data_)->set(value.as_short());
      return;
    case TypeKind::kLong:
      static_cast<Long*>(data_)->set(value.as_long());
      return;
    case TypeKind::kReal:
      static_cast<Real*>(data_)->set(value.as_real());
      return;
    case TypeKind::kDecimal:
      decimal_encode(bytes, type_.digits, type_.decimals, value.as_real());
      return;
    case TypeKind::kString:
    case TypeKind::kGroup:
      if (value.is_text()) {
        store_text(data_, type_.width, value.text());
      } else {
        store_text(data_, type_.width, value.as_text());
      }
      return;
    case TypeKind::kPictureString:
      // The picture shapes only numbers. Whatever format returns is still cut or padded to the
      // width.
      if (value.is_text() || !type_.picture) {
        store_text(data_, type_.width, value.is_text() ? std::string(value.text()) : value.as_text());
      } else {
        store_text(data_, type_.width, format(value, *type_.picture));
      }
      return;
  }
}

// The sum is converted again when stored: a BYTE of 255 plus 1 is 256 in 16-bit arithmetic, and
// as_byte keeps 0. A STRING holding "9" becomes "10" by way of REAL.
void add_to(VarRef destination, const Value& value) {
  destination.assign(add(destination.get(), value, arithmetic_of(destination.type())));
}

void subtract_from(VarRef destination, const Value& value) {
  destination.assign(subtract(destination.get(), value, arithmetic_of(destination.type())));
}

void increment(VarRef destination) {
  add_to(destination, Value(1));
}

void decrement(VarRef destination) {
  subtract_from(destination, Value(1));
}

}  // namespace quillard::values
