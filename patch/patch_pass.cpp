// The patch pass: the 64-byte header one byte at a time with every check,
// then the body in fixed-size blocks, XOR-ed and summed, and the new body's
// check taken over each block as it goes by: 16 bytes at a time where there
// is SSE2, four at a time elsewhere, which on a 386 needs about half the
// instructions a byte that a loop over single bytes does. Last, once both
// checksums hold, the conversion file's surplus is read for the
// publisher's record.
#include "patch/patch_pass.h"

#include <cstddef>
#include <cstring>

#include "patch/record.h"

namespace tobrevin {
namespace {

// Data file bytes are read only below a limit; no limit is known before the
// length field has been seen.
constexpr std::int32_t NO_LIMIT = 0x7FFFFFFF;

// The pass's whole memory besides two blocks of bytes; every field starts as
// below on each pass.
struct PatchState {
  std::int32_t position = 0;
  std::int32_t old_limit = NO_LIMIT;
  std::int32_t new_limit = NO_LIMIT;
  std::int32_t old_declared_length = 0;  // assembled at offsets 26 and 27
  std::int32_t new_declared_length = 0;
  std::uint16_t old_declared_checksum = 0;
  std::uint16_t new_declared_checksum = 0;
  std::uint16_t old_sum = 0;
  std::uint16_t new_sum = 0;
  BodyCheck new_body;  // the new bytes from offset 64 on
};

// What the conversion file holds beyond the new declared length: how many
// bytes (counted up to one past the longest file that can hold a record)
// and the last of them, where a record would be.
struct Surplus {
  std::size_t length = 0;
  std::uint8_t last_bytes[RECORD_SIZE];
  std::size_t kept = 0;  // bytes of last_bytes in use
};

// The pass's three streams.
struct Streams {
  std::FILE* data;
  std::FILE* conversion;
  std::FILE* output;
};

template <typename T>
T smaller(T a, T b) {
  return b < a ? b : a;
}

// The pass's only buffers, each one block: data bytes, and conversion bytes
// that are turned into new bytes in place.
struct Blocks {
  unsigned char old_bytes[BLOCK_SIZE];
  unsigned char new_bytes[BLOCK_SIZE];
};

// Takes one header byte of either side into that side's fields. The limit
// is set only once both length bytes are known, so a short declared length
// cannot end the pass before the checksum field has been read.
void capture_header_byte(std::int32_t position, int byte, std::int32_t& declared_length,
                         std::int32_t& limit, std::uint16_t& declared_checksum) {
  if (position == LENGTH_OFFSET) {
    declared_length = byte << 10;
  } else if (position == LENGTH_OFFSET + 1) {
    declared_length |= byte << 2;
    limit = declared_length;
  } else if (position == CHECKSUM_OFFSET) {
    declared_checksum = static_cast<std::uint16_t>(byte << 8);
  } else if (position == CHECKSUM_OFFSET + 1) {
    declared_checksum = static_cast<std::uint16_t>(declared_checksum | byte);
  }
}

// Offsets below 64 (fewer if the new file ends sooner), one byte at a time:
// the release check and both headers' fields. None of these bytes is summed.
PatchResult convert_header(const Streams& streams, PatchState& state, ReleaseCheck release_check) {
  while (state.position < state.new_limit && state.position < CHECKSUM_START) {
    int old_byte = 0;
    if (state.position < state.old_limit) {
      old_byte = std::getc(streams.data);
      if (old_byte == EOF) return PatchResult::DataReadError;
    }
    const int conversion_byte = std::getc(streams.conversion);
    if (conversion_byte == EOF) return PatchResult::ConversionReadError;
    const int new_byte = old_byte ^ conversion_byte;

    if (state.position == RELEASE_OFFSET && release_check == ReleaseCheck::Required &&
        old_byte != EXPECTED_RELEASE) {
      return PatchResult::WrongVersion;
    }
    capture_header_byte(state.position, old_byte, state.old_declared_length, state.old_limit,
                        state.old_declared_checksum);
    capture_header_byte(state.position, new_byte, state.new_declared_length, state.new_limit,
                        state.new_declared_checksum);

    if (std::putc(new_byte, streams.output) == EOF) return PatchResult::TempWriteError;
    ++state.position;
  }
  return PatchResult::Ok;
}

// The block loops take four bytes at a time as one 32-bit word: the XOR
// works on the whole word, and each sum gathers the word's bytes in two
// 16-bit lanes of a word of its own (bytes 0 and 1 in the low lane, 2 and
// 3 in the high one), so that one addition counts four bytes. A lane gains
// at most 2 * 255 a word, so after WORDS_PER_FOLD words (at most 65,280) it
// is folded into the 16-bit sum before it can overflow. Words are copied in
// and out with memcpy, which keeps to the aliasing rules at any alignment
// and compiles to one load or store.
constexpr std::size_t WORD_SIZE = 4;
constexpr std::size_t WORDS_PER_FOLD = 128;
constexpr std::uint32_t EVEN_BYTES = 0x00FF00FFu;

std::uint32_t load_word(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, WORD_SIZE);
  return word;
}

void store_word(unsigned char* bytes, std::uint32_t word) {
  std::memcpy(bytes, &word, WORD_SIZE);
}

// The word's four bytes as two lanes of two bytes each.
std::uint32_t byte_pairs(std::uint32_t word) {
  return (word & EVEN_BYTES) + ((word >> 8) & EVEN_BYTES);
}

// `sum` with both lanes of `lanes` added, modulo 65,536.
std::uint16_t folded(std::uint16_t sum, std::uint32_t lanes) {
  return static_cast<std::uint16_t>(sum + (lanes & 0xFFFFu) + (lanes >> 16));
}

// Turns the `count` conversion bytes in `bytes` into new bytes, XOR-ing them
// with `old_bytes`, and adds old and new bytes to their sums: whole words
// first, a fold at most every WORDS_PER_FOLD words, then the last bytes
// that do not fill a word.
void convert_block(const unsigned char* old_bytes, unsigned char* bytes, std::size_t count,
                   std::uint16_t& old_sum, std::uint16_t& new_sum) {
  std::uint16_t old_total = old_sum;
  std::uint16_t new_total = new_sum;
  std::size_t words_left = count / WORD_SIZE;
  while (words_left > 0) {
    const std::size_t words = smaller(words_left, WORDS_PER_FOLD);
    std::uint32_t old_lanes = 0;
    std::uint32_t new_lanes = 0;
    for (std::size_t i = 0; i < words; ++i) {
      const std::uint32_t old_word = load_word(old_bytes + i * WORD_SIZE);
      const std::uint32_t new_word = old_word ^ load_word(bytes + i * WORD_SIZE);
      store_word(bytes + i * WORD_SIZE, new_word);
      old_lanes += byte_pairs(old_word);
      new_lanes += byte_pairs(new_word);
    }
    old_total = folded(old_total, old_lanes);
    new_total = folded(new_total, new_lanes);
    old_bytes += words * WORD_SIZE;
    bytes += words * WORD_SIZE;
    words_left -= words;
  }
  for (std::size_t i = 0; i < count % WORD_SIZE; ++i) {
    const unsigned char new_byte = static_cast<unsigned char>(old_bytes[i] ^ bytes[i]);
    bytes[i] = new_byte;
    old_total = static_cast<std::uint16_t>(old_total + old_bytes[i]);
    new_total = static_cast<std::uint16_t>(new_total + new_byte);
  }
  old_sum = old_total;
  new_sum = new_total;
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// Where there is SSE2 (every x86-64), a block goes 16 bytes at a time in
// the compiler's own vector types: the XOR; each sum by PSADBW, which adds
// eight bytes into a 64-bit lane in one instruction; and the body check,
// whose four lanes the two 64-bit halves of two registers hold (words 0
// and 2 of each 16 bytes in one, 1 and 3 in the other). This is the same
// arithmetic as the word loops, in fewer instructions, so that taking the
// body check as the bytes go by costs less than the sums alone did.
constexpr bool VECTOR_BLOCKS = true;
constexpr std::size_t VECTOR_SIZE = 16;
typedef unsigned long long Vector __attribute__((vector_size(16)));
typedef char ByteVector __attribute__((vector_size(16)));

Vector load_vector(const unsigned char* bytes) {
  Vector vector;
  std::memcpy(&vector, bytes, VECTOR_SIZE);
  return vector;
}

// The sums of bytes 0-7 and of bytes 8-15 of `vector`, in its two lanes.
Vector byte_sums(Vector vector) {
  return reinterpret_cast<Vector>(
      __builtin_ia32_psadbw128(reinterpret_cast<ByteVector>(vector), ByteVector{}));
}

// `sum` with both lanes of `lanes` added, modulo 65,536.
std::uint16_t folded_vector(std::uint16_t sum, Vector lanes) {
  return static_cast<std::uint16_t>(sum + lanes[0] + lanes[1]);
}

// convert_block's work and the body check's over the `count` bytes (a
// multiple of 16) at `bytes`, with the body check's next word in lane 0.
void convert_vectors(const unsigned char* old_bytes, unsigned char* bytes, std::size_t count,
                     std::uint16_t& old_sum, std::uint16_t& new_sum, BodyCheck& body) {
  const Vector low_words = {0xFFFFFFFFull, 0xFFFFFFFFull};
  Vector old_lanes = {0, 0};
  Vector new_lanes = {0, 0};
  Vector even_sums = {body.sums[0], body.sums[2]};
  Vector odd_sums = {body.sums[1], body.sums[3]};
  Vector even_weighted = {body.weighted[0], body.weighted[2]};
  Vector odd_weighted = {body.weighted[1], body.weighted[3]};
  for (std::size_t at = 0; at < count; at += VECTOR_SIZE) {
    const Vector old_vector = load_vector(old_bytes + at);
    const Vector new_vector = old_vector ^ load_vector(bytes + at);
    std::memcpy(bytes + at, &new_vector, VECTOR_SIZE);
    old_lanes += byte_sums(old_vector);
    new_lanes += byte_sums(new_vector);
    even_sums += new_vector & low_words;
    odd_sums += new_vector >> 32;
    even_weighted += even_sums;
    odd_weighted += odd_sums;
  }
  old_sum = folded_vector(old_sum, old_lanes);
  new_sum = folded_vector(new_sum, new_lanes);
  body.sums[0] = even_sums[0], body.sums[2] = even_sums[1];
  body.sums[1] = odd_sums[0], body.sums[3] = odd_sums[1];
  body.weighted[0] = even_weighted[0], body.weighted[2] = even_weighted[1];
  body.weighted[1] = odd_weighted[0], body.weighted[3] = odd_weighted[1];
}
#else
constexpr bool VECTOR_BLOCKS = false;
constexpr std::size_t VECTOR_SIZE = 16;
void convert_vectors(const unsigned char*, unsigned char*, std::size_t, std::uint16_t&,
                     std::uint16_t&, BodyCheck&) {}
#endif

// A block of the new file's body whose bytes are all there: XOR-ed, summed
// and taken into the body check, in vectors where there are any and by the
// word loops and add_to_body_check otherwise.
void convert_body_block(const unsigned char* old_bytes, unsigned char* bytes, std::size_t count,
                        PatchState& state) {
  std::size_t done = 0;
  if (VECTOR_BLOCKS && state.new_body.next_lane == 0) {
    done = count / VECTOR_SIZE * VECTOR_SIZE;
    convert_vectors(old_bytes, bytes, done, state.old_sum, state.new_sum, state.new_body);
  }
  convert_block(old_bytes + done, bytes + done, count - done, state.old_sum, state.new_sum);
  add_to_body_check(state.new_body, bytes + done, count - done);
}

// Adds `count` bytes to `sum`, modulo 65,536, in words as convert_block.
void add_to_sum(const unsigned char* bytes, std::size_t count, std::uint16_t& sum) {
  std::uint16_t total = sum;
  std::size_t words_left = count / WORD_SIZE;
  while (words_left > 0) {
    const std::size_t words = smaller(words_left, WORDS_PER_FOLD);
    std::uint32_t lanes = 0;
    for (std::size_t i = 0; i < words; ++i) lanes += byte_pairs(load_word(bytes + i * WORD_SIZE));
    total = folded(total, lanes);
    bytes += words * WORD_SIZE;
    words_left -= words;
  }
  for (std::size_t i = 0; i < count % WORD_SIZE; ++i) {
    total = static_cast<std::uint16_t>(total + bytes[i]);
  }
  sum = total;
}

// The bytes from `position` up to the next block end, or up to `limit` if
// that comes first; `position` is below `limit`.
std::size_t block_length(std::int32_t position, std::int32_t limit) {
  const std::int32_t boundary = (position / BLOCK_SIZE + 1) * BLOCK_SIZE;
  return static_cast<std::size_t>(smaller(boundary, limit) - position);
}

// Offsets from 64 up to the new limit, a block at a time; data bytes come
// only from below the old limit, zeros from there on. When an input runs
// short, the bytes before the first position it cannot supply are written,
// then its failure is returned; the data file is read first in each block,
// and the conversion file only as far as the data file could go, so at the
// same position the data file's failure is the one reported.
PatchResult convert_body(const Streams& streams, PatchState& state, Blocks& blocks) {
  while (state.position < state.new_limit) {
    const std::size_t count = block_length(state.position, state.new_limit);
    std::size_t old_count = 0;
    if (state.position < state.old_limit) {
      old_count = smaller(count, static_cast<std::size_t>(state.old_limit - state.position));
    }
    const std::size_t old_read =
        old_count > 0 ? std::fread(blocks.old_bytes, 1, old_count, streams.data) : 0;
    const bool data_short = old_read < old_count;
    std::memset(blocks.old_bytes + old_count, 0, count - old_count);

    const std::size_t wanted = data_short ? old_read : count;
    const std::size_t conversion_read =
        wanted > 0 ? std::fread(blocks.new_bytes, 1, wanted, streams.conversion) : 0;

    if (conversion_read == count) {
      convert_body_block(blocks.old_bytes, blocks.new_bytes, count, state);
    } else {
      convert_block(blocks.old_bytes, blocks.new_bytes, conversion_read, state.old_sum,
                    state.new_sum);
    }
    if (conversion_read > 0 && std::fwrite(blocks.new_bytes, 1, conversion_read,
                                           streams.output) != conversion_read) {
      return PatchResult::TempWriteError;
    }
    if (conversion_read < wanted) return PatchResult::ConversionReadError;
    if (data_short) return PatchResult::DataReadError;
    state.position += static_cast<std::int32_t>(count);
  }
  return PatchResult::Ok;
}

// A new release shorter than the old one: reads the rest of the data file up
// to its old limit without writing, adding what lies from offset 64 on to
// the old sum, so that the old checksum covers the whole old file.
PatchResult read_old_rest(const Streams& streams, PatchState& state, Blocks& blocks) {
  while (state.position < state.old_limit && state.position < CHECKSUM_START) {
    if (std::getc(streams.data) == EOF) return PatchResult::DataReadError;
    ++state.position;
  }
  while (state.position < state.old_limit) {
    const std::size_t count = block_length(state.position, state.old_limit);
    const std::size_t old_read = std::fread(blocks.old_bytes, 1, count, streams.data);
    if (old_read < count) return PatchResult::DataReadError;
    add_to_sum(blocks.old_bytes, count, state.old_sum);
    state.position += static_cast<std::int32_t>(count);
  }
  return PatchResult::Ok;
}

// Keeps the last RECORD_SIZE bytes of what `surplus` has seen, `count` more
// of which are at `bytes`.
void keep_last_bytes(Surplus& surplus, const std::uint8_t* bytes, std::size_t count) {
  constexpr std::size_t room = RECORD_SIZE;
  if (count >= room) {
    std::memcpy(surplus.last_bytes, bytes + (count - room), room);
    surplus.kept = room;
    return;
  }
  const std::size_t stay = smaller(surplus.kept, room - count);
  std::memmove(surplus.last_bytes, surplus.last_bytes + (surplus.kept - stay), stay);
  std::memcpy(surplus.last_bytes + stay, bytes, count);
  surplus.kept = stay + count;
}

// Reads the conversion file on from the new limit to its end, or to one
// byte past the longest file that can hold a record, keeping its last
// bytes; a read that fails, rather than ends, is the conversion file's read
// error.
PatchResult read_surplus(const Streams& streams, std::int32_t new_limit, Blocks& blocks,
                         Surplus& surplus) {
  const std::size_t most = static_cast<std::size_t>(MAX_CONVERSION_LENGTH + 1 - new_limit);
  while (surplus.length < most) {
    const std::size_t wanted = smaller(static_cast<std::size_t>(BLOCK_SIZE), most - surplus.length);
    const std::size_t count = std::fread(blocks.new_bytes, 1, wanted, streams.conversion);
    keep_last_bytes(surplus, blocks.new_bytes, count);
    surplus.length += count;
    if (count < wanted) break;
  }
  if (std::ferror(streams.conversion) != 0) return PatchResult::ConversionReadError;
  return PatchResult::Ok;
}

// Whether the new file fails the record of `surplus`: false when there is
// no record that counts.
bool fails_record(const PatchState& state, const Surplus& surplus) {
  PublisherRecord record;
  const std::int32_t conversion_length =
      state.new_limit + static_cast<std::int32_t>(surplus.length);
  if (read_record(surplus.last_bytes, surplus.length, conversion_length, record) !=
      RecordStatus::Valid) {
    return false;
  }
  return !body_matches_record(record, state.new_limit, state.new_body);
}

}  // namespace

PatchResult convert_streams(std::FILE* data, std::FILE* conversion, std::FILE* output,
                            ReleaseCheck release_check) {
  const Streams streams = {data, conversion, output};
  PatchState state;
  Blocks blocks;

  Surplus surplus;
  const bool with_record = release_check == ReleaseCheck::Required;

  PatchResult result = convert_header(streams, state, release_check);
  if (result == PatchResult::Ok) result = convert_body(streams, state, blocks);
  if (result == PatchResult::Ok) result = read_old_rest(streams, state, blocks);
  if (result != PatchResult::Ok) return result;

  // A declared length that does not even cover the header has no checksummed
  // part and proves nothing.
  if (state.old_limit < CHECKSUM_START || state.new_limit < CHECKSUM_START) {
    return PatchResult::ChecksumMismatch;
  }
  if (state.old_sum != state.old_declared_checksum ||
      state.new_sum != state.new_declared_checksum) {
    return PatchResult::ChecksumMismatch;
  }
  // Only a result that both checksums take is judged by the record, so the
  // surplus is read only then.
  if (!with_record) return PatchResult::Ok;
  result = read_surplus(streams, state.new_limit, blocks, surplus);
  if (result != PatchResult::Ok) return result;
  if (fails_record(state, surplus)) return PatchResult::ChecksumMismatch;
  return PatchResult::Ok;
}

PatchResult run_patch_pass(UpdateFiles& files) {
  return convert_streams(files.data.file, files.conversion.file, files.temporary.file,
                         ReleaseCheck::Required);
}

}  // namespace tobrevin
