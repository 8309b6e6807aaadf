#include "storage/format.h"

#include <algorithm>

#include "storage/layout.h"

namespace quillard::storage {

namespace {

template <class Io, class D>
void field_layout(const Io& io, D& d) {
  io.u8(0, d.type);
  io.bytes(1, d.name);
  io.u16(17, d.position);
  io.u16(19, d.width);
  io.u8(21, d.digits);
  io.u8(22, d.decimals);
  io.u16(23, d.array);
  io.u16(25, d.picture);
}

template <class Io, class D>
void component_layout(const Io& io, D& d) {
  io.u8(0, d.type);
  io.u16(1, d.field);
  io.u16(3, d.position);
  io.u8(5, d.width);
}

template <class Io, class D>
void key_layout(const Io& io, D& d) {
  io.u8(0, d.components);
  io.bytes(1, d.name);
  io.u8(17, d.attributes);
  io.u8(18, d.length);
}

}  // namespace

DescriptorName descriptor_name(std::string_view name) {
  DescriptorName n;
  n.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), n.size()), n.begin());
  return n;
}

FieldDescriptor FieldDescriptor::of(const FieldDecl& field) {
  FieldDescriptor d;
  d.type = static_cast<std::uint8_t>(field.type);
  d.name = descriptor_name(field.name);
  d.position = field.position;
  d.width = field.width;
  d.digits = field.digits;
  d.decimals = field.decimals;
  d.picture = field.picture;
  return d;
}

FieldDescriptor FieldDescriptor::decode(const unsigned char* in) {
  FieldDescriptor d;
  field_layout(layout::Reader{in}, d);
  return d;
}

void FieldDescriptor::encode(unsigned char* out) const {
  field_layout(layout::Writer{out}, *this);
}

KeyComponentDescriptor KeyComponentDescriptor::of(const KeyComponent& component) {
  KeyComponentDescriptor d;
  d.type = static_cast<std::uint8_t>(component.type);
  d.field = component.field;
  d.position = component.position;
  d.width = static_cast<std::uint8_t>(component.width);
  return d;
}

KeyComponentDescriptor KeyComponentDescriptor::decode(const unsigned char* in) {
  KeyComponentDescriptor d;
  component_layout(layout::Reader{in}, d);
  return d;
}

void KeyComponentDescriptor::encode(unsigned char* out) const {
  component_layout(layout::Writer{out}, *this);
}

KeyDescriptor KeyDescriptor::of(const KeyDecl& key, const KeyLayout& layout) {
  KeyDescriptor d;
  d.components = static_cast<std::uint8_t>(layout.components.size());
  d.name = descriptor_name(key.name);
  d.attributes = key.attributes;
  d.length = static_cast<std::uint8_t>(layout.length);
  return d;
}

KeyDescriptor KeyDescriptor::decode(const unsigned char* in) {
  KeyDescriptor d;
  key_layout(layout::Reader{in}, d);
  return d;
}

void KeyDescriptor::encode(unsigned char* out) const {
  key_layout(layout::Writer{out}, *this);
}

}  // namespace quillard::storage
