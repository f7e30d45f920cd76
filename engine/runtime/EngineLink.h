#pragma once

namespace Kiln
{
class EngineInterface;
class PatcherEventTarget;

// How a patcher reaches its engine and, for a subpatcher, its parent. The
// engine fills both for a top-level patcher (parent none); a parent patcher
// fills them for each child it creates.
class EngineLink
{
public:
    virtual ~EngineLink() = default;

    EngineInterface* getEngine() const noexcept { return engine; }
    PatcherEventTarget* getParentTarget() const noexcept { return parentTarget; }

    void setEngineAndParent (EngineInterface* newEngine, PatcherEventTarget* newParent) noexcept
    {
        engine = newEngine;
        parentTarget = newParent;
    }

    EngineInterface* engine = nullptr;          // not owned
    PatcherEventTarget* parentTarget = nullptr; // not owned
};
}
