#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/types.h>

#include "base/result.h"
#include "platform/linux/descriptor.h"

namespace kvaro::testing {

/// The server's side of TLS on a non-blocking socket, which must outlive it. It reads and writes as a Descriptor does.
/// The certificate is self-signed and made up on the spot, so a client must be told to overlook that.
class TlsStream {
public:
    explicit TlsStream(const platform::Descriptor& socket);

    /// Makes the certificate now rather than in the first connection's thread. Making it sets up the C library's time
    /// zone, whose lock ThreadSanitizer cannot see, so it had better happen before the threads under test start.
    static void prepare();

    Result<std::size_t> read_some(std::string& buffer) const;
    Result<void> write_all(std::string_view bytes) const;

private:
    /// After a call that did not succeed: waits until it is worth repeating.
    Result<void> await_socket() const;

    const platform::Descriptor& socket_;
    std::unique_ptr<SSL, void (*)(SSL*)> session_;
};

}  // namespace kvaro::testing
