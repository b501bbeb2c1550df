#pragma once

namespace kvaro::testing {

/// Built with AddressSanitizer or ThreadSanitizer, which make the program several times slower and keep memory of their
/// own for each byte: bounds on speed and memory are for the optimised build.
inline constexpr bool is_sanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

}  // namespace kvaro::testing
