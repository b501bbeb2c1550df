/*
 * Draws random bytes from OpenSSL and shapes 16 of them into a UUID.
 */
#include "base/ids.h"

#include <openssl/rand.h>

#include "base/log.h"
#include "base/utils.h"

namespace kvaro {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Carrying on would hand out secrets that can be guessed.
    if (RAND_bytes_ex(nullptr, reinterpret_cast<unsigned char*>(bytes.data()), count, 0) != 1)
        panic("the system has no source of randomness");
    return bytes;
}

std::string random_uuid() {
    constexpr int version_4 = 0x40;
    constexpr int standard_variant = 0x80;
    std::string bytes = random_bytes(16);
    // The upper half of byte 6 becomes 4 and the top two bits of byte 8 become 10: 0xFF turns into
    // 0x4F and 0xBF.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | version_4);
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | standard_variant);

    std::string uuid;
    hex_encode(bytes, uuid);
    // Positions ascend and already count the hyphens put in before them.
    for (const std::size_t hyphen : {8, 13, 18, 23})
        uuid.insert(hyphen, 1, '-');
    return uuid;
}

}  // namespace kvaro
