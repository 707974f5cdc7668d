// The slot is a script element of type application/octet-stream whose
// data-length gives the conversion file's length and whose text is the
// file in base64 (RFC 4648, with padding, on one line).
#include "companion/page_slot.h"

namespace tobrevin {
namespace {

const std::string EMPTY_SLOT =
    "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" data-length=\"0\">"
    "</script>";

std::string base64_of(const Bytes& bytes) {
  static const char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += ALPHABET[group >> 6 & 63];
    text += ALPHABET[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const unsigned group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += ALPHABET[group >> 18 & 63];
    text += ALPHABET[group >> 12 & 63];
    text += rest == 2 ? ALPHABET[group >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace

bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled) {
  const std::size_t at = page.find(EMPTY_SLOT);
  if (at == std::string::npos || page.find(EMPTY_SLOT, at + 1) != std::string::npos) return false;
  filled = page.substr(0, at) +
           "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" data-length=\"" +
           std::to_string(conversion.size()) + "\">" + base64_of(conversion) + "</script>" +
           page.substr(at + EMPTY_SLOT.size());
  return true;
}

}  // namespace tobrevin
