#pragma once

namespace vantorel {

// A drawable object owned by its scene for the whole run.
class RenderObject {
public:
    RenderObject() = default;
    RenderObject(const RenderObject&) = delete;
    RenderObject& operator=(const RenderObject&) = delete;
    virtual ~RenderObject() = default;
};

} // namespace vantorel
