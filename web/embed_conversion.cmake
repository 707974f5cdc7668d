# Writes a C++ source that holds a conversion file's bytes, for a page with
# that file built in. Run as: cmake -DINPUT=file -DOUTPUT=source.cpp -P this
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  set(bytes "0")
else()
  # 32 bytes to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n  " bytes "${bytes}")
endif()
file(WRITE "${OUTPUT}.new"
"// Generated from ${INPUT}: the conversion file built into the page.
#include \"web/builtin_conversion.h\"

namespace tobrevin {

const bool HAS_BUILTIN_CONVERSION = true;
const std::uint8_t BUILTIN_CONVERSION[] = {
  ${bytes}
};
const std::size_t BUILTIN_CONVERSION_SIZE = ${size};

}  // namespace tobrevin
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
