// The key decoder over any terminal bytes: each key takes at least one byte and no more than there are, the
// bytes of the keys put together are the input, and the buffered decoder gives the same keys however the
// bytes arrive (all at once, or split at a point of the input's choosing). A break of these is a fault
// (abort).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

using namespace quillard;

namespace {

std::vector<platform::KeyEvent> keys_of(std::string_view bytes, std::size_t split,
                                        const platform::DecoderOptions& options) {
  platform::KeyDecoder decoder(options);
  std::vector<platform::KeyEvent> keys;
  decoder.push(bytes.substr(0, split));
  while (std::optional<platform::KeyEvent> k = decoder.next(false))
    keys.push_back(*k);
  decoder.push(bytes.substr(split));
  while (std::optional<platform::KeyEvent> k = decoder.next(true))
    keys.push_back(*k);
  if (decoder.pending()) std::abort();  // at the end of the wait every byte is a key
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::DecoderOptions options;
  options.enhanced_keyboard = (data[0] & 1) != 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The pure decoder, key by key with the wait over.
  std::string joined;
  for (std::string_view rest = bytes; !rest.empty();) {
    platform::Decoded d = platform::decode_key(rest, true, options);
    if (!d.complete || d.length == 0 || d.length > rest.size()) std::abort();
    joined += rest.substr(0, d.length);
    rest.remove_prefix(d.length);
    platform::decode_key(rest.empty() ? bytes : rest, false, options);
  }
  if (joined != bytes) std::abort();

  std::vector<platform::KeyEvent> whole = keys_of(bytes, bytes.size(), options);
  std::string from_keys;
  for (const platform::KeyEvent& k : whole)
    from_keys += k.bytes;
  if (from_keys != bytes) std::abort();
  std::size_t split = bytes.empty() ? 0 : (data[0] >> 1) % bytes.size();
  if (keys_of(bytes, split, options) != whole) std::abort();
  return 0;
}
