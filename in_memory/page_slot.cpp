// Filling the page's conversion slot: the file's length and its base64.
#include "in_memory/page_slot.h"

namespace tobrevin {

const char EMPTY_CONVERSION_SLOT[] =
    "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" "
    "data-length=\"0\"></script>";

namespace {

// Standard base64 of `bytes`: four characters for every three bytes, the
// last group padded with '='.
std::string base64(const Bytes& bytes) {
  static const char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                                (left > 2 ? static_cast<std::uint32_t>(bytes[i + 2]) : 0);
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += left > 1 ? ALPHABET[group >> 6 & 63] : '=';
    text += left > 2 ? ALPHABET[group & 63] : '=';
  }
  return text;
}

}  // namespace

bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled) {
  const std::string slot = EMPTY_CONVERSION_SLOT;
  const std::size_t at = page.find(slot);
  if (at == std::string::npos || page.find(slot, at + 1) != std::string::npos) return false;
  const std::string open_end = "data-length=\"";
  const std::size_t length_at = slot.find(open_end) + open_end.size();
  filled = page.substr(0, at) + slot.substr(0, length_at) + std::to_string(conversion.size()) +
           "\">" + base64(conversion) + "</script>" + page.substr(at + slot.size());
  return true;
}

}  // namespace tobrevin
