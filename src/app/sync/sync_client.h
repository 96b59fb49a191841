#pragma once

#include "app/state/app_state.h"
#include "app/sync/rocket_messages.h"
#include "app/sync/sync_address.h"
#include "app/sync/track_writer.h"
#include "platform/tcp_connection.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

struct SyncContext {
    AppState& app;
    SyncAddress address;
    const TrackWriter& writer; // SAVE_TRACKS
    std::ostream& console;     // connections made
    std::ostream& errors;      // connections refused, lost or dropped: one line each
    std::function<std::int64_t()> counterNow;
};

// -sync: a Rocket client. While an editor is connected it owns the keys of the tracks it was
// sent (in the order the shaders first named them), moves and pauses playback, and hears the row
// while the demo plays. It never waits: a refused or lost connection is one line, and another
// try follows about once a second.
class SyncClient {
public:
    // Resolves the address (throws Error when it cannot) and tries the first connection at the
    // first poll().
    explicit SyncClient(SyncContext context);
    ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // Once per frame, before it is drawn: connects, applies what the editor sent, and sends the
    // new tracks and the row. Allocates nothing while nothing connects or changes.
    void poll();

    bool connected() const { return phase_ == Phase::Connected; }
    // Editor messages applied on this run.
    std::uint64_t messagesApplied() const { return messagesApplied_; }

private:
    enum class Phase { Waiting, Connecting, Greeting, Connected };

    void startConnecting(std::int64_t now);
    void connect(std::int64_t now);
    void greet(std::int64_t now);
    void converse(std::int64_t now);
    bool receive();
    bool flush();
    void apply(const rocket::EditorMessage& message, std::int64_t now);
    void requestNewTracks();
    void sendRow();
    void drop(const std::string& reason, std::int64_t now);
    bool expired(std::int64_t now) const;

    SyncContext context_;
    platform::NetworkAddress resolved_;
    std::unique_ptr<platform::TcpConnection> connection_;
    Phase phase_ = Phase::Waiting;
    std::int64_t nextAttempt_ = 0;
    std::int64_t deadline_ = 0;
    std::string lastReport_;       // the last failure printed: a repeat stays quiet
    std::vector<std::uint8_t> in_; // received, not yet read
    std::size_t inUsed_ = 0;
    std::vector<std::uint8_t> out_; // to send
    std::uint32_t tracksSent_ = 0;  // shader tracks the editor was told about
    std::int64_t lastRowSent_ = -1;
    std::uint64_t messagesApplied_ = 0;
};

} // namespace vantorel
