#pragma once

// A Rocket editor for tests and benchmarks: listens on a loopback port (an ephemeral one unless
// given), takes one client at a time and exchanges raw messages. Nothing waits: the caller pumps
// the client and the editor in turn.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantorel::test {

class FakeEditor {
public:
    // Listens on 127.0.0.1:`port` (0: a free one).
    explicit FakeEditor(std::uint16_t port = 0) { listen(port); }
    // The accepted connection is closed before the listener.
    ~FakeEditor() {
        dropClient();
        ::close(listener_);
    }
    // The editor owns its socket descriptors, so a copy would close them twice.
    FakeEditor(const FakeEditor&) = delete;
    FakeEditor& operator=(const FakeEditor&) = delete;

    // The editor quits and starts again on the same port.
    void restart() {
        dropClient();
        ::close(listener_);
        // SO_REUSEADDR, set in listen, lets the same port be bound again while the old connections
        // are still closing.
        listen(port_);
    }

    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    bool hasClient() const { return client_ >= 0; }

private:
    void listen(std::uint16_t port) {
        // Non-blocking, so accept4 and recv in pump return at once instead of waiting.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // Fails, for example, when the port is already taken.
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0) {
            throw std::runtime_error(std::string("fake editor cannot listen: ") + std::strerror(errno));
        }
        socklen_t length = sizeof address;
        // With port 0 the system picks a free port; getsockname reads back which one.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }

public:
    // Takes a waiting client, if any, and reads what it has sent; false once it has gone.
    bool pump() {
        if (client_ < 0) {
            // With no pending connection accept4 returns -1, so client_ stays -1 and pump reports
            // true with nothing read.
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client_ < 0) {
                return true;
            }
            const int on = 1;
            // Turns off send batching so the small messages go out at once.
            setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ++accepted_;
        }
        std::uint8_t buffer[4096];
        // Reads until recv would block; a return of 0 means the client closed the connection, and
        // any other error also drops it.
        for (;;) {
            const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
            if (got > 0) {
                received.insert(received.end(), buffer, buffer + got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                dropClient();
                return false;
            }
            return true;
        }
    }

    void send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        // Retries on a full send buffer until every byte is out; it stops early only on a hard
        // error or when there is no client.
        while (client_ >= 0 && done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE signal.
            const ssize_t sent = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                break;
            }
        }
    }
    void send(std::string_view text) { send(std::vector<std::uint8_t>(text.begin(), text.end())); }

    void dropClient() {
        if (client_ >= 0) {
            ::close(client_);
            client_ = -1;
        }
    }
    int accepted() const { return accepted_; }

    // Collects bytes from every client in turn, including across restarts; tests clear it
    // themselves.
    std::vector<std::uint8_t> received;

    // Message builders.
    static void u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        // Most significant byte first: 0x01020304 is pushed as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    static std::vector<std::uint8_t> setKey(std::uint32_t track, std::uint32_t row, float value,
                                            std::uint8_t interpolation) {
        // Command byte 0, then track, row, the float's bit pattern and the interpolation byte: 14
        // bytes.
        std::vector<std::uint8_t> out{0};
        u32(out, track);
        u32(out, row);
        std::uint32_t bits;
        // memcpy takes the float's raw IEEE bits without breaking aliasing rules.
        std::memcpy(&bits, &value, sizeof bits);
        u32(out, bits);
        out.push_back(interpolation);
        return out;
    }
    static std::vector<std::uint8_t> deleteKey(std::uint32_t track, std::uint32_t row) {
        std::vector<std::uint8_t> out{1};
        u32(out, track);
        u32(out, row);
        return out;
    }
    static std::vector<std::uint8_t> setRow(std::uint32_t row) {
        // Five bytes in all, the size the sync tests count per row.
        std::vector<std::uint8_t> out{3};
        u32(out, row);
        return out;
    }
    static std::vector<std::uint8_t> pause(bool paused) {
        return {4, static_cast<std::uint8_t>(paused ? 1 : 0)};
    }
    static std::vector<std::uint8_t> saveTracks() { return {5}; }
    static std::vector<std::uint8_t> getTrack(std::string_view name) {
        // One byte, a 32-bit length and the name: "fade" makes 9 bytes.
        std::vector<std::uint8_t> out{2};
        u32(out, static_cast<std::uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        return out;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    // Counts connections across restarts, so a test can tell whether a reconnect was attempted.
    int accepted_ = 0;
};

} // namespace vantorel::test
