/*
 * Resolves a host with a blocking getaddrinfo call, keeping only the first result, and drives one
 * non-blocking TCP socket. state() finishes a pending connect by polling for writability and
 * reading SO_ERROR. send and receive call state() first, returning 0 while connecting and nothing
 * once failed. fail() records the reason, and Failed is never left.
 */
#include "platform/tcp_connection.h"

#include "error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::platform {

NetworkAddress resolveAddress(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0 || !found) {
        throw Error("Cannot find the address of " + host + ": " + gai_strerror(status));
    }
    NetworkAddress address;
    // The length is capped at the 128-byte storage so the copy cannot overrun it.
    address.length =
        static_cast<std::uint32_t>(std::min<std::size_t>(found->ai_addrlen, address.storage.size()));
    std::memcpy(address.storage.data(), found->ai_addr, address.length);
    freeaddrinfo(found);
    return address;
}

TcpConnection::TcpConnection(const NetworkAddress& address) {
    const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
    socket_ = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        fail(std::strerror(errno));
        return;
    }
    const int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // small messages go at once
    // A non-blocking connect may finish at once, or report EINPROGRESS and complete later.
    if (::connect(socket_, target, address.length) == 0) {
        state_ = State::Connected;
    } else if (errno == EINPROGRESS) {
        state_ = State::Connecting;
    } else {
        fail(std::strerror(errno));
    }
}

TcpConnection::~TcpConnection() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

void TcpConnection::fail(const std::string& reason) {
    state_ = State::Failed;
    error_ = reason;
}

TcpConnection::State TcpConnection::state() {
    if (state_ != State::Connecting) {
        return state_;
    }
    pollfd watched{socket_, POLLOUT, 0};
    // A zero timeout returns at once; a socket not yet writable, or a poll error, stays
    // Connecting.
    if (::poll(&watched, 1, 0) <= 0) {
        return state_;
    }
    int problem = 0;
    socklen_t length = sizeof problem;
    // SO_ERROR holds the connect's outcome: 0 means it succeeded.
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &problem, &length) != 0) {
        problem = errno;
    }
    if (problem != 0) {
        fail(std::strerror(problem));
    } else {
        state_ = State::Connected;
    }
    return state_;
}

std::optional<std::size_t> TcpConnection::send(std::span<const std::uint8_t> bytes) {
    if (state() != State::Connected) {
        return state_ == State::Failed ? std::nullopt : std::optional<std::size_t>(0);
    }
    if (bytes.empty()) {
        return 0;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial send
    // returns the smaller count, and the caller resends the rest.
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
        return static_cast<std::size_t>(sent);
    }
    // An interrupted or full send counts as nothing taken, to be tried again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return 0;
    }
    fail(std::strerror(errno));
    return std::nullopt;
}

std::optional<std::size_t> TcpConnection::receive(std::span<std::uint8_t> buffer) {
    if (state() != State::Connected) {
        return state_ == State::Failed ? std::nullopt : std::optional<std::size_t>(0);
    }
    if (buffer.empty()) {
        return 0;
    }
    const ssize_t received = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received > 0) {
        return static_cast<std::size_t>(received);
    }
    // 0 is the peer's orderly close, recorded as a failure so later calls return nothing.
    if (received == 0) {
        fail("the connection was closed by the other end");
        return std::nullopt;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return 0;
    }
    fail(std::strerror(errno));
    return std::nullopt;
}

} // namespace vantorel::platform
