#include "storage/format.h"

#include <algorithm>

#include "storage/bytes.h"

namespace quillard::storage {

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
  d.type = in[0];
  std::copy_n(in + 1, kDescriptorNameSize, d.name.begin());
  d.position = get16(in + 17);
  d.width = get16(in + 19);
  d.digits = in[21];
  d.decimals = in[22];
  d.array = get16(in + 23);
  d.picture = get16(in + 25);
  return d;
}

void FieldDescriptor::encode(unsigned char* out) const {
  out[0] = type;
  std::copy(name.begin(), name.end(), out + 1);
  put16(out + 17, position);
  put16(out + 19, width);
  out[21] = digits;
  out[22] = decimals;
  put16(out + 23, array);
  put16(out + 25, picture);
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
  d.type = in[0];
  d.field = get16(in + 1);
  d.position = get16(in + 3);
  d.width = in[5];
  return d;
}

void KeyComponentDescriptor::encode(unsigned char* out) const {
  out[0] = type;
  put16(out + 1, field);
  put16(out + 3, position);
  out[5] = width;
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
  d.components = in[0];
  std::copy_n(in + 1, kDescriptorNameSize, d.name.begin());
  d.attributes = in[17];
  d.length = in[18];
  return d;
}

void KeyDescriptor::encode(unsigned char* out) const {
  out[0] = components;
  std::copy(name.begin(), name.end(), out + 1);
  out[17] = attributes;
  out[18] = length;
}

}  // namespace quillard::storage
