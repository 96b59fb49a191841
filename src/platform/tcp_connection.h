#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantorel::platform {

// A resolved TCP address (IPv4 or IPv6).
struct NetworkAddress {
    std::array<std::uint8_t, 128> storage{}; // a sockaddr_storage
    std::uint32_t length = 0;
};

// Resolves `host` (a name or a numeric address) and `port`; waits for the resolver, so call it
// before playback. Throws Error naming host and reason when nothing is found.
NetworkAddress resolveAddress(const std::string& host, std::uint16_t port);

// One outgoing TCP connection whose calls never wait: connecting, sending and receiving each do
// what they can now and say how far they got.
class TcpConnection {
public:
    enum class State { Connecting, Connected, Failed };

    // Starts connecting to `address`; state() tells when it is done.
    explicit TcpConnection(const NetworkAddress& address);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connecting, connected or failed (error() says why), as of now.
    State state();
    const std::string& error() const { return error_; }

    // Sends what the system takes now: the number of bytes taken (0 when it takes none), or none
    // when the connection failed.
    std::optional<std::size_t> send(std::span<const std::uint8_t> bytes);
    // Receives what has arrived, into `buffer`: the number of bytes (0 when none waits), or none
    // when the connection was closed or failed.
    std::optional<std::size_t> receive(std::span<std::uint8_t> buffer);

private:
    void fail(const std::string& reason);

    int socket_ = -1;
    State state_ = State::Failed;
    std::string error_;
};

} // namespace vantorel::platform
