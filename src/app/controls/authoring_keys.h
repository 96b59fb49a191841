#pragma once

#include "app/state/app_state.h"
#include "platform/window_message.h"

#include <cstdint>
#include <functional>

namespace vantorel {

// The authoring keys, none of which the described key tables use: Tab (overlay), L (loop the
// segment), Left / Right (1 s, with Shift 10 s), Page Up / Page Down (segments), Home (scene
// start), 1-9 (scene starts), [ ] \ (half, double, normal speed). Returns false for other keys.
bool authoringKeyDown(AppState& app, const platform::WindowMessage& message,
                      const std::function<std::int64_t()>& counterNow);

} // namespace vantorel
