/*
 * Converts field and key declarations into descriptor values with fixed-width names and numbers,
 * ready for their encode methods.
 */
#include "storage/format.h"

#include <algorithm>

#include "storage/declarations.h"

namespace quillard::storage {

DescriptorName descriptor_name(std::string_view name) {
  // Blanks go in first because the copy writes just the name's own characters: "COP:CLIENT" fills
  // 10 bytes and leaves 6 blanks, with no ending zero.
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

KeyComponentDescriptor KeyComponentDescriptor::of(const KeyComponent& component) {
  KeyComponentDescriptor d;
  d.type = static_cast<std::uint8_t>(component.type);
  d.field = component.field;
  d.position = component.position;
  // The descriptor holds the width in one byte, so a component must be at most 255 bytes wide.
  d.width = static_cast<std::uint8_t>(component.width);
  return d;
}

KeyDescriptor KeyDescriptor::of(const KeyDecl& key, const KeyLayout& layout) {
  KeyDescriptor d;
  // Count and length come from the resolved layout, so it must be built from this same key.
  d.components = static_cast<std::uint8_t>(layout.components.size());
  d.name = descriptor_name(key.name);
  d.attributes = key.attributes;
  d.length = static_cast<std::uint8_t>(layout.length);
  return d;
}

}  // namespace quillard::storage
