/*
 * Cuts, pads, centres and joins texts byte by byte, with only the space character counting as
 * blank. Fixed-width results start as all blanks and the surviving characters are copied over
 * them.
 */
#include "values/text.h"

#include "values/value.h"

namespace quillard::values {

std::string substring(std::string_view text, int start, int length) {
  if (length <= 0) return {};
  if (length > kMaxFunctionText) length = kMaxFunctionText;
  std::string out(static_cast<std::size_t>(length), ' ');
  const auto size = static_cast<long>(text.size());
  // For 5 characters, start 2 gives index 1 and start -2 gives 3, while -6 gives -1 and yields
  // only blanks.
  long first = start < 0 ? size + start : static_cast<long>(start) - 1;  // 0-based
  if (start == 0 || first < 0 || first >= size) return out;
  std::size_t n = std::min(static_cast<std::size_t>(length), static_cast<std::size_t>(size - first));
  out.replace(0, n, text.substr(static_cast<std::size_t>(first), n));
  return out;
}

std::string centre(std::string_view text) {
  return centre(text, static_cast<int>(std::min(text.size(), kMaxTextLength)));
}

std::string centre(std::string_view text, int width) {
  if (width <= 0) return {};
  if (width > kMaxFunctionText) width = kMaxFunctionText;
  const auto w = static_cast<std::size_t>(width);
  // Cutting before trimming lets leading blanks use up width: "   abc" at width 4 keeps only "a".
  text = text.substr(0, w);
  std::size_t begin = text.find_first_not_of(' ');
  std::string out(w, ' ');
  // Must come before the substr below, which throws when begin is npos.
  if (begin == std::string_view::npos) return out;
  std::string_view core = clipped(text.substr(begin));
  std::size_t left = (w - core.size()) / 2;  // the odd blank goes to the right
  out.replace(left, core.size(), core);
  return out;
}

// The result points into the caller's characters and must not outlive them.
std::string_view clipped(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ')
    --n;
  return text.substr(0, n);
}

std::string clip(std::string_view text) {
  return std::string(clipped(text));
}

std::string character(int code) {
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code & 0xFF)));
}

std::string concatenate(std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(std::min(first.size() + second.size(), kMaxTextLength));
  out.append(first.substr(0, kMaxTextLength));
  // At most kMaxTextLength characters are in out here, so the subtraction cannot wrap.
  out.append(second.substr(0, kMaxTextLength - out.size()));
  return out;
}

bool all_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace quillard::values
