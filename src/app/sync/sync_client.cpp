/*
 * Runs a Rocket editor connection as a state machine that poll() advances once per frame without
 * blocking. The phases go Waiting until the retry time, Connecting until the socket answers,
 * Greeting until the editor's greeting has arrived, then Connected. While connected, each poll
 * requests the tracks the shaders named since the last poll, applies every complete message in the
 * receive buffer to the shared AppState, queues the playing row, and flushes what the socket takes
 * of the send buffer. Every failure goes through drop(), which discards the connection and both
 * buffers and schedules the next try.
 */
#include "app/sync/sync_client.h"

#include "app/playback/timeline_navigation.h"
#include "app/sync/track_frame.h"
#include "error.h"
#include "printable_text.h"
#include "scene/row_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

namespace vantorel {
namespace {

// Also the fixed size of in_; receive() fills it from inUsed_ to its end.
constexpr std::size_t ReceiveBytes = 64 * 1024; // read per frame at most
constexpr std::size_t SendLimit = 1 << 20;      // waiting to be sent: more means the editor reads nothing
constexpr double RetrySeconds = 1;
constexpr double AnswerSeconds = 3; // to connect, and to greet
// A seek lands this far into the row, so that rounding on the way through float seconds cannot
// show the row before.
constexpr double RowMargin = 1.0 / 64;

// Why `message` may not be applied: a SET_KEY on a new row of a track already at MaxTrackKeys.
std::optional<std::string> keyPastLimit(const TrackSet& tracks, const rocket::EditorMessage& message) {
    if (message.command != rocket::Command::SetKey) {
        return std::nullopt;
    }
    // readEditorMessage has already checked message.track against tracksSent_, so the index is
    // within shaderTracks().
    const Track& track = tracks.track(tracks.shaderTracks()[message.track]);
    // Replacing the key on a row that already has one never grows the track, so only a SET_KEY on
    // a new row counts against MaxTrackKeys.
    if (track.keys.size() < MaxTrackKeys || trackKeyAt(track, message.row)) {
        return std::nullopt;
    }
    return "SET_KEY past " + std::to_string(MaxTrackKeys) + " keys on track " + printable(track.name);
}

} // namespace

// nextAttempt_ starts at the current counter, so the first poll() already tries to connect.
SyncClient::SyncClient(SyncContext context)
    : context_(std::move(context)),
      resolved_(platform::resolveAddress(context_.address.host, context_.address.port)),
      nextAttempt_(context_.counterNow()), in_(ReceiveBytes) {
    out_.reserve(ReceiveBytes);
}

// Without this, the authoring state would still say an editor owns the tracks after the client is
// gone.
SyncClient::~SyncClient() {
    context_.app.authoring.editorConnected = false;
}

void SyncClient::poll() {
    const std::int64_t now = context_.counterNow();
    switch (phase_) {
    case Phase::Waiting:
        if (now >= nextAttempt_) {
            startConnecting(now);
        }
        break;
    case Phase::Connecting:
        connect(now);
        break;
    case Phase::Greeting:
        greet(now);
        break;
    case Phase::Connected:
        converse(now);
        break;
    }
}

bool SyncClient::expired(std::int64_t now) const {
    return now >= deadline_;
}

void SyncClient::startConnecting(std::int64_t now) {
    connection_ = std::make_unique<platform::TcpConnection>(resolved_);
    phase_ = Phase::Connecting;
    // This one deadline covers connecting and greeting together, because greet() checks the same
    // deadline_; both must finish within 3 s of the attempt. With a counter frequency of
    // 10,000,000, the deadline lies 30,000,000 ticks ahead.
    deadline_ =
        now + static_cast<std::int64_t>(AnswerSeconds * static_cast<double>(context_.app.counterFrequency));
    // Tried at once, so a connection that completes immediately also starts greeting on this
    // frame.
    connect(now);
}

void SyncClient::connect(std::int64_t now) {
    switch (connection_->state()) {
    case platform::TcpConnection::State::Failed:
        drop("cannot connect to " + context_.address.text + ": " + connection_->error(), now);
        return;
    case platform::TcpConnection::State::Connecting:
        if (expired(now)) {
            drop("cannot connect to " + context_.address.text + ": no answer within 3 s", now);
        }
        return;
    case platform::TcpConnection::State::Connected:
        break;
    }
    // The greeting is only queued here; greet() flushes it.
    out_.insert(out_.end(), rocket::ClientGreeting.begin(), rocket::ClientGreeting.end());
    inUsed_ = 0;
    phase_ = Phase::Greeting;
    greet(now);
}

void SyncClient::greet(std::int64_t now) {
    if (!flush() || !receive()) {
        drop("lost the editor at " + context_.address.text + ": " + connection_->error(), now);
        return;
    }
    const std::string_view expected = rocket::EditorGreeting;
    const std::size_t compared = std::min(inUsed_, expected.size());
    // Only the bytes that have arrived are compared. A partial greeting that matches so far waits,
    // while a single wrong byte drops the connection at once.
    if (std::memcmp(in_.data(), expected.data(), compared) != 0) {
        const std::string got(reinterpret_cast<const char*>(in_.data()), std::min(inUsed_, expected.size()));
        drop("dropped " + context_.address.text + ": wrong greeting \"" + printable(got) + "\", not \"" +
                 std::string(expected) + "\"",
             now);
        return;
    }
    if (compared < expected.size()) {
        if (expired(now)) {
            drop("dropped " + context_.address.text + ": no greeting within 3 s", now);
        }
        return;
    }
    // Bytes the editor sent straight after its greeting stay in the buffer for converse().
    std::memmove(in_.data(), in_.data() + expected.size(), inUsed_ - expected.size());
    inUsed_ -= expected.size();
    phase_ = Phase::Connected;
    lastReport_.clear();
    // A new connection asks for every track again. lastRowSent_ at -1 makes the first playing row
    // go out even if the row has not changed.
    tracksSent_ = 0;
    lastRowSent_ = -1;
    context_.app.authoring.editorConnected = true;
    context_.console << "Sync: connected to the editor at " << context_.address.text << std::endl;
    converse(now);
}

void SyncClient::converse(std::int64_t now) {
    // Runs before reading, so tracksSent_ already counts the tracks requested this frame;
    // readEditorMessage rejects any track index at or above it.
    requestNewTracks();
    if (!receive()) {
        drop("lost the editor at " + context_.address.text + ": " + connection_->error(), now);
        return;
    }
    std::size_t offset = 0;
    rocket::EditorMessage message;
    // Complete messages are applied in order. An incomplete tail stops the loop and is moved to
    // the front of in_ below.
    while (offset < inUsed_) {
        const rocket::ReadResult read =
            rocket::readEditorMessage(std::span(in_.data() + offset, inUsed_ - offset), tracksSent_, message);
        if (read.status == rocket::ReadStatus::Incomplete) {
            break;
        }
        // One bad message ends the connection; messages before it in the same buffer have already
        // been applied.
        if (read.status == rocket::ReadStatus::Malformed) {
            drop("dropped the editor at " + context_.address.text + ": " + read.problem, now);
            return;
        }
        if (const std::optional<std::string> problem = keyPastLimit(context_.app.tracks, message)) {
            drop("dropped the editor at " + context_.address.text + ": " + *problem, now);
            return;
        }
        apply(message, now);
        offset += read.size;
    }
    std::memmove(in_.data(), in_.data() + offset, inUsed_ - offset);
    inUsed_ -= offset;
    sendRow();
    if (!flush()) {
        drop("lost the editor at " + context_.address.text + ": " + connection_->error(), now);
    } else if (out_.size() > SendLimit) {
        drop("dropped the editor at " + context_.address.text + ": it reads nothing that is sent", now);
    }
}

bool SyncClient::receive() {
    // Reads into the free space after inUsed_; an empty result means the connection failed.
    const std::optional<std::size_t> received =
        connection_->receive(std::span(in_.data() + inUsed_, in_.size() - inUsed_));
    if (!received) {
        return false;
    }
    inUsed_ += *received;
    return true;
}

bool SyncClient::flush() {
    if (out_.empty()) {
        return true;
    }
    const std::optional<std::size_t> sent = connection_->send(out_);
    if (!sent) {
        return false;
    }
    // send may take only part of out_; the rest stays for the next flush.
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(*sent));
    return true;
}

// The editor owns the keys of every track it is sent: they start empty and it sends its own.
void SyncClient::requestNewTracks() {
    TrackSet& tracks = context_.app.tracks;
    const std::vector<std::uint32_t>& order = tracks.shaderTracks();
    // Within one connection tracksSent_ only grows, so each track is cleared and requested once. A
    // track the shaders name later is picked up on a later poll.
    for (; tracksSent_ < order.size(); ++tracksSent_) {
        tracks.clearKeys(order[tracksSent_]);
        rocket::appendGetTrack(out_, tracks.track(order[tracksSent_]).name);
    }
}

void SyncClient::apply(const rocket::EditorMessage& message, std::int64_t now) {
    AppState& app = context_.app;
    // Rows are always timed by the first scene's clock.
    const RowClock clock = rowClockOf(app.scenes.front());
    switch (message.command) {
    case rocket::Command::SetKey:
        app.tracks.setKey(app.tracks.shaderTracks()[message.track],
                          {message.row, message.value, message.interpolation});
        break;
    case rocket::Command::DeleteKey:
        app.tracks.deleteKey(app.tracks.shaderTracks()[message.track], message.row);
        break;
    case rocket::Command::SetRow:
        // Row 16 seeks to 16.015625 rows. Setting lastRowSent_ keeps sendRow from echoing the
        // editor's own row back.
        seekTo(app, secondsAtRow(clock, message.row + RowMargin), now);
        lastRowSent_ = message.row;
        break;
    case rocket::Command::Pause:
        if (message.pause) {
            app.paused = true;
        } else if (app.paused) {
            // Play on from the row shown, the music with it.
            seekTo(app, timelinePosition(app), now);
            app.paused = false;
        }
        break;
    case rocket::Command::SaveTracks:
        context_.writer.save(app);
        break;
    // readEditorMessage never produces GET_TRACK; the case only makes the switch cover every
    // command.
    case rocket::Command::GetTrack:
        break;
    }
    // Counts every applied message, pauses and saves included.
    ++messagesApplied_;
}

void SyncClient::sendRow() {
    const AppState& app = context_.app;
    if (!app.playing || app.paused) {
        return;
    }
    // Floor, then clamp: a row of 37.9 sends 37 once and nothing more until the row reaches 38. A
    // negative row sends 0.
    const double row = std::floor(currentRow(app));
    const auto whole = static_cast<std::int64_t>(std::clamp(row, 0.0, static_cast<double>(RowLimit - 1)));
    if (whole != lastRowSent_) {
        rocket::appendSetRow(out_, static_cast<std::uint32_t>(whole));
        lastRowSent_ = whole;
    }
}

void SyncClient::drop(const std::string& reason, std::int64_t now) {
    const bool wasConnected = phase_ == Phase::Connected;
    // Clearing out_ keeps queued bytes, such as GET_TRACKs, from reaching the next editor; greet()
    // resets tracksSent_ so they are queued again.
    connection_.reset();
    phase_ = Phase::Waiting;
    nextAttempt_ =
        now + static_cast<std::int64_t>(RetrySeconds * static_cast<double>(context_.app.counterFrequency));
    inUsed_ = 0;
    out_.clear();
    context_.app.authoring.editorConnected = false;
    // While nothing connects, the same failure each second is printed once. A failure after a
    // connection is always printed, and greet() clears lastReport_ so a later repeat is shown too.
    if (wasConnected || reason != lastReport_) {
        context_.errors << "Sync: " << reason << " (trying again every second)" << std::endl;
        lastReport_ = reason;
    }
}

} // namespace vantorel
