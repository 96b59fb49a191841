/*
 * Holds every track in one vector whose positions are the indices handed out, alongside a
 * name-to-index map and parallel vectors for the shader-track flag and the last evaluated value.
 * add is the only place that grows them, so they keep one entry per track. Key edits go through
 * setKey, deleteKey, clearKeys and replaceAllKeys, which raise changes_. evaluate fills values_
 * for one row.
 */
#include "scene/track_set.h"

namespace vantorel {

std::uint32_t TrackSet::add(const std::string& name) {
    // A name already present returns its index and leaves its keys untouched.
    if (const auto found = indices_.find(name); found != indices_.end()) {
        return found->second;
    }
    const auto index = static_cast<std::uint32_t>(tracks_.size());
    tracks_.push_back(Track{name, {}, 0});
    indices_.emplace(name, index);
    isShaderTrack_.push_back(false);
    values_.push_back(0);
    return index;
}

std::optional<std::uint32_t> TrackSet::find(const std::string& name) const {
    const auto found = indices_.find(name);
    return found == indices_.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
}

std::uint32_t TrackSet::addShaderTrack(const std::string& name) {
    const std::uint32_t index = add(name);
    // The flag stops a track read by several programs from appearing twice in shaderTracks_.
    if (!isShaderTrack_[index]) {
        isShaderTrack_[index] = true;
        shaderTracks_.push_back(index);
    }
    return index;
}

void TrackSet::setKey(std::uint32_t track, const TrackKey& key) {
    setTrackKey(tracks_[track], key);
    ++changes_;
}

bool TrackSet::deleteKey(std::uint32_t track, std::uint32_t row) {
    const bool deleted = deleteTrackKey(tracks_[track], row);
    // Only an actual deletion counts as a change.
    changes_ += deleted ? 1 : 0;
    return deleted;
}

void TrackSet::clearKeys(std::uint32_t track) {
    tracks_[track].keys.clear();
    tracks_[track].cursor = 0;
    ++changes_;
}

void TrackSet::replaceAllKeys(const std::map<std::string, std::vector<TrackKey>>& keys) {
    // Every existing track is emptied first, so a track that the map does not name keeps its index
    // but loses its keys.
    for (Track& track : tracks_) {
        track.keys.clear();
        track.cursor = 0;
    }
    for (const auto& [name, trackKeys] : keys) {
        Track& track = tracks_[add(name)];
        // Copied as given. trackValue searches them as sorted by row, one per row, which is how
        // readTrackFile returns them.
        track.keys = trackKeys;
    }
    ++changes_;
}

std::map<std::string, std::vector<TrackKey>> TrackSet::allKeys() const {
    std::map<std::string, std::vector<TrackKey>> keys;
    for (const Track& track : tracks_) {
        // Keyless tracks are left out, so the map holds only tracks that have keys.
        if (!track.keys.empty()) {
            keys.emplace(track.name, track.keys);
        }
    }
    return keys;
}

void TrackSet::evaluate(double row) {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        // Each track already has its slot in values_, and the cursor in each track keeps steady
        // playback near its last key.
        values_[i] = trackValue(tracks_[i], row);
    }
    evaluatedRow_ = row;
}

} // namespace vantorel
