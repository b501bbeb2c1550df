# Run at build time for kvaro_embed, with SYMBOL, INPUT and OUTPUT set.
file(SIZE ${INPUT} size)
file(READ ${INPUT} digits HEX)
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${digits}")
file(WRITE ${OUTPUT} "#pragma once

#include <string_view>

namespace kvaro::embedded {
inline constexpr std::string_view ${SYMBOL}{\"${escaped}\", ${size}};
}
")
