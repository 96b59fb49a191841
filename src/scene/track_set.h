#pragma once

#include "scene/track.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// Every track of the run, global by name: those the shaders read and those only the track file
// names. Index values stay valid for the run: tracks are added, never removed.
class TrackSet {
public:
    // The index of the track `name`, added without keys when new.
    std::uint32_t add(const std::string& name);
    std::optional<std::uint32_t> find(const std::string& name) const;

    std::uint32_t size() const { return static_cast<std::uint32_t>(tracks_.size()); }
    const Track& track(std::uint32_t index) const { return tracks_[index]; }
    const std::vector<Track>& tracks() const { return tracks_; }

    // Tracks the shaders read, in the order they were first found (programs in load order,
    // members in declaration order); a track's place here is its index for an editor.
    const std::vector<std::uint32_t>& shaderTracks() const { return shaderTracks_; }
    bool isShaderTrack(std::uint32_t track) const { return isShaderTrack_[track]; }
    // Adds `name` to the shader tracks when it is not among them; returns its track index.
    std::uint32_t addShaderTrack(const std::string& name);

    // Key edits; each counts as a change (changes()).
    void setKey(std::uint32_t track, const TrackKey& key);
    bool deleteKey(std::uint32_t track, std::uint32_t row);
    void clearKeys(std::uint32_t track);
    // The keys of a track file: every track takes the keys `keys` gives it (by name), and the
    // tracks it does not name lose theirs.
    void replaceAllKeys(const std::map<std::string, std::vector<TrackKey>>& keys);
    // Every track's keys by name, tracks without keys left out, as a track file holds them.
    std::map<std::string, std::vector<TrackKey>> allKeys() const;

    // Evaluates every track at `row` (allocates nothing); value() reads the results.
    void evaluate(double row);
    float value(std::uint32_t track) const { return values_[track]; }
    double evaluatedRow() const { return evaluatedRow_; }

    // Counts key edits, so that views can tell when to look again.
    std::uint64_t changes() const { return changes_; }

private:
    std::vector<Track> tracks_;
    std::map<std::string, std::uint32_t, std::less<>> indices_;
    std::vector<std::uint32_t> shaderTracks_;
    std::vector<bool> isShaderTrack_;
    std::vector<float> values_;
    double evaluatedRow_ = 0;
    std::uint64_t changes_ = 0;
};

} // namespace vantorel
