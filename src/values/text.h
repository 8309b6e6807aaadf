#pragma once

// The text functions of the procedures. Each gives a new text.

#include <cstdio>
#include <string>
#include <string_view>

namespace quillard::values {

// Substring and centre never make a text longer than this (a larger length or width is taken as this).
constexpr int kMaxFunctionText = 65535;

// The `length` characters from position `start` (1-based; a negative start counts from the end, -1 being the
// last character), padded with blanks to `length` when the text ends first. A start of 0, before the first
// character or beyond the text gives only blanks; a length of 0 or below gives the empty text.
std::string substring(std::string_view text, int start, int length = 1);

// The text cut to `width`, then its non-blank part placed in the middle of that width, the odd blank going to
// the right. Without a width: the text's own length, at most 255. A width of 0 or below gives the empty text.
std::string centre(std::string_view text);
std::string centre(std::string_view text, int width);

// The text without trailing blanks.
std::string clip(std::string_view text);
std::string_view clipped(std::string_view text);

// A text of one character with that code (taken modulo 256).
std::string character(int code);

// The first text followed by the second, cut to 255 characters.
std::string concatenate(std::string_view first, std::string_view second);

// True when every character is a blank (the empty text included).
bool all_blank(std::string_view text);

// A text made by a printf pattern, for the fixed formats of reports, the halt report and the dump file.
template <class... Args>
std::string printf_text(const char* pattern, Args... args) {
  int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace quillard::values
