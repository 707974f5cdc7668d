// Filling the page's slots: the conversion file's length and its base64,
// and the publisher's words as JSON that no text can break out of.
#include "in_memory/page_slot.h"

namespace tobrevin {

const char EMPTY_CONVERSION_SLOT[] =
    "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" "
    "data-length=\"0\"></script>";

const char EMPTY_PUBLISHER_SLOT[] =
    "<script id=\"tobrevin-publisher\" type=\"application/json\"></script>";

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

// `text` as a JSON string, quotes included, escaped as fill_publisher_slot
// promises.
std::string json_string(const std::string& text) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029, the line and paragraph separators, are E2 80 A8
    // and E2 80 A9 in UTF-8.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      json += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      json += "\\u00";
      json += DIGITS[c >> 4];
      json += DIGITS[c & 15];
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

// Replaces the one `slot` in `page` with `element`; false when there is
// none or more than one.
bool replace_slot(const std::string& page, const std::string& slot, const std::string& element,
                  std::string& filled) {
  const std::size_t at = page.find(slot);
  if (at == std::string::npos || page.find(slot, at + 1) != std::string::npos) return false;
  filled = page.substr(0, at) + element + page.substr(at + slot.size());
  return true;
}

}  // namespace

bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled) {
  const std::string slot = EMPTY_CONVERSION_SLOT;
  const std::string open_end = "data-length=\"";
  const std::size_t length_at = slot.find(open_end) + open_end.size();
  return replace_slot(page, slot,
                      slot.substr(0, length_at) + std::to_string(conversion.size()) + "\">" +
                          base64(conversion) + "</script>",
                      filled);
}

bool fill_publisher_slot(const std::string& page, const PublisherWords& words,
                         std::string& filled) {
  const std::string slot = EMPTY_PUBLISHER_SLOT;
  const struct {
    const char* key;
    const std::string& value;
  } fields[] = {{"title", words.title}, {"notes", words.notes}, {"link", words.link}};
  std::string json;
  for (const auto& field : fields) {
    if (field.value.empty()) continue;
    json += json.empty() ? "{" : ",";
    json += json_string(field.key) + ":" + json_string(field.value);
  }
  if (json.empty()) return replace_slot(page, slot, slot, filled);
  const std::size_t close = slot.find("</script>");
  return replace_slot(page, slot, slot.substr(0, close) + json + "}" + slot.substr(close), filled);
}

}  // namespace tobrevin
