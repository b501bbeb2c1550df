#include "context/assets.h"

namespace kvaro {

// Alone in its file, so that the linker takes it from the library only when kvaro::page has not given the real one.
std::span<const EmbeddedFile> built_page() {
    return {};
}

}  // namespace kvaro
