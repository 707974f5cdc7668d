// memcpy, memmove, memset and memcmp for the DOS build, which has no C
// library; the compiler calls them by itself too. String instructions in
// real mode work on DS:SI and ES:DI, and ES is DS in a .COM program.
#include <cstring>

extern "C" {

// Four bytes a move, then the last few one by one.
void* memcpy(void* to, const void* from, size_t count) {
  void* d = to;
  size_t words = count / 4;
  size_t rest = count % 4;
  asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
               : "+D"(d), "+S"(from), "+c"(words)
               : "r"(rest)
               : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
  // Overlapping with the target above: copy from the last byte down.
  void* d = static_cast<char*>(to) + count - 1;
  const void* s = static_cast<const char*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int byte, size_t count) {
  void* d = to;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(byte) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

}  // extern "C"
