/*
 * Runs Dear ImGui as the authoring overlay. The constructor makes a context, a renderer holding
 * the font atlas and, when there is a window, the platform input bridge. draw follows the app's
 * overlayVisible flag, builds one ImGui frame of panels, passes its draw lists to the GPU overlay
 * renderer, and then records which input ImGui wants and the overlay's CPU time. setShown keeps
 * GPU timing, input focus and the cursor in step with visibility.
 */
#include "app/authoring/imgui_overlay.h"

#include "app/controls/window_procedure.h"
#include "error.h"
#include "gpu/device.h"
#include "gpu/overlay_renderer.h"
#include "platform/clock.h"
#include "platform/imgui_platform.h"
#include "platform/window.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vantorel {
namespace {

// ImGui's vertex and index bytes go to the renderer unchanged, so the two layouts must match field
// for field; these asserts stop the build if they differ.
static_assert(sizeof(ImDrawIdx) == sizeof(std::uint16_t));
static_assert(sizeof(ImDrawVert) == sizeof(gpu::OverlayVertex));
static_assert(offsetof(ImDrawVert, pos) == offsetof(gpu::OverlayVertex, x));
static_assert(offsetof(ImDrawVert, uv) == offsetof(gpu::OverlayVertex, u));
static_assert(offsetof(ImDrawVert, col) == offsetof(gpu::OverlayVertex, rgba));

// Below this ImGui takes a frame as no time at all.
constexpr float ShortestFrameSeconds = 1e-4f;

// Passes the font atlas to a new renderer as RGBA pixels, then gives ImGui texture ID 1 and drops
// ImGui's pixel data, which has to stay valid until the renderer exists.
std::unique_ptr<gpu::OverlayRenderer> createRenderer(gpu::Device& device) {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    auto renderer = std::make_unique<gpu::OverlayRenderer>(
        device, gpu::OverlayFont{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels});
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1})); // the renderer's one texture
    io.Fonts->ClearTexData();
    return renderer;
}

} // namespace

ImGuiOverlay::ImGuiOverlay(gpu::Device& device, platform::Window* window) : device_(device), window_(window) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written to the working folder
    io.LogFilename = nullptr;
    io.BackendRendererName = "vantorel";
    // ImGui may then emit commands with vertex offsets, which render adds to each list's
    // firstVertex.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::StyleColorsDark();
    // A constructor that throws runs no destructor, so a failure here destroys the context itself
    // before rethrowing.
    try {
        renderer_ = createRenderer(device);
        if (window_) {
            // The platform reads shown_ through this lambda, so it sees every later setShown.
            platform_ = std::make_unique<platform::ImGuiPlatform>(*window_, [this] { return shown_; });
        }
    } catch (...) {
        renderer_.reset();
        ImGui::DestroyContext(context_);
        throw;
    }
}

// context_ is made current first so the platform and renderer are torn down in it, and both go
// before the context does.
ImGuiOverlay::~ImGuiOverlay() {
    ImGui::SetCurrentContext(context_);
    platform_.reset();
    renderer_.reset();
    ImGui::DestroyContext(context_);
}

void ImGuiOverlay::setShown(bool shown) {
    // Acts only on a change, so draw can call it every frame.
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    device_.setGpuTiming(shown);
    // Showing starts with neither mouse nor keyboard claimed, until a built frame reports what
    // ImGui wants.
    focus_ = OverlayFocus{shown, false, false};
    if (shown && platform_) {
        platform_->clearInput();
    }
    if (!shown && window_) {
        window_->hideCursor();
    }
}

void ImGuiOverlay::draw(OverlayView& view) {
    setShown(view.controls.app.authoring.overlayVisible);
    if (!shown_) {
        return;
    }
    const double cpuStart = platform::threadCpuSeconds();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a platform, the display size comes from the device and the frame time from the app's
    // frame milliseconds.
    if (platform_) {
        platform_->newFrame();
    } else {
        io.DisplaySize = ImVec2(static_cast<float>(device_.width()), static_cast<float>(device_.height()));
        io.DeltaTime = view.controls.app.frameMilliseconds / 1000;
    }
    // A 0 ms frame becomes 0.1 ms here.
    io.DeltaTime = std::max(io.DeltaTime, ShortestFrameSeconds);
    view.displayWidth = io.DisplaySize.x;
    view.displayHeight = io.DisplaySize.y;
    // The panels show the previous draw's overlay time, since this one's is measured only after
    // rendering.
    view.overlayMilliseconds = cpuMilliseconds_;
    ImGui::NewFrame();
    buildOverlayPanels(view, panels_);
    ImGui::Render();
    render();
    // Read after the frame is built, so later messages are routed by what this frame wants.
    focus_ = OverlayFocus{true, io.WantCaptureMouse, io.WantCaptureKeyboard};
    cpuMilliseconds_ = (platform::threadCpuSeconds() - cpuStart) * 1000;
}

void ImGuiOverlay::render() {
    const ImDrawData& data = *ImGui::GetDrawData();
    // No vertices, or a display size that is zero, negative or NaN, skips the renderer entirely,
    // begin included.
    if (data.TotalVtxCount == 0 || !(data.DisplaySize.x > 0) || !(data.DisplaySize.y > 0)) {
        return;
    }
    renderer_->begin(data.DisplaySize.x, data.DisplaySize.y, static_cast<std::uint32_t>(data.TotalVtxCount),
                     static_cast<std::uint32_t>(data.TotalIdxCount));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // Each list is appended to the renderer's buffers; start says where this list begins in
        // them.
        const gpu::OverlayListStart start = renderer_->append(
            std::as_bytes(std::span(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size))),
            std::span(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size)));
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback) {
                continue; // the panels set none
            }
            // Clip rectangles are made relative to DisplayPos, the display's origin in ImGui
            // coordinates.
            const gpu::OverlayClip clip{command.ClipRect.x - data.DisplayPos.x, command.ClipRect.y - data.DisplayPos.y,
                                        command.ClipRect.z - data.DisplayPos.x, command.ClipRect.w - data.DisplayPos.y};
            renderer_->draw(clip, command.ElemCount, start.firstIndex + command.IdxOffset,
                            start.firstVertex + command.VtxOffset);
        }
    }
    renderer_->end();
}

} // namespace vantorel
