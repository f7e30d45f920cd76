#pragma once
#include "DataRef.h"
#include "KilnTypes.h"
#include <cstdint>

namespace Kiln
{
// A view of a data ref as doubles. Views cache the element count (and, for
// interleaved views, channels, frames and the data pointer) so that sample
// access needs no call. The view never owns its data ref.
class DataView
{
public:
    explicit DataView (DataRef* dataRef);
    virtual ~DataView() = default;
    DataView (const DataView&) = delete;
    DataView& operator= (const DataView&) = delete;

    virtual void refresh();
    virtual void allocateIfNeeded();
    virtual void requestSize (Index n);

    DataRef* getDataRef() const noexcept { return dataRef; }
    Index getSize() const noexcept { return elementCount; }

    std::int32_t refCount = 0;   // kept by DataViewRef, deliberately not atomic

protected:
    Index elementCount = 0;      // elements for DataView, frames for interleaved views
    DataRef* dataRef = nullptr;
};

// Interleaved frames of `channels` doubles.
class InterleavedAudioBuffer : public DataView
{
public:
    explicit InterleavedAudioBuffer (DataRef* dataRef);

    void refresh() override;
    void allocateIfNeeded() override;
    void requestSize (Index frames) override;
    virtual void setChannels (Index n);

    Index getChannels() const noexcept { return channels; }
    double* getData() const noexcept { return samples; }
    Index getFrames() const noexcept { return elementCount; }

    std::uint64_t requestedChannels = 0;

protected:
    Index channels = 0;
    double* samples = nullptr;
};

// The table view patchers use: gives an untyped data ref the type
// "interleaved doubles" and a sample rate of 44100 on construction.
class Float64Buffer : public InterleavedAudioBuffer
{
public:
    explicit Float64Buffer (DataRef* dataRef);

    /** What a view made afresh on the same data ref would hold, taken in
        place: after the data ref's storage changed, without allocating. */
    void rebuild();
};

// Reference-counted holder of a view; the last holder destroys the view
// (never the data ref). Single-threaded by design: used on the engine thread.
template <typename T = double, typename View = Float64Buffer>
class DataViewRef
{
public:
    DataViewRef() noexcept = default;
    explicit DataViewRef (View* view) noexcept { reset (view); }
    DataViewRef (const DataViewRef& other) noexcept { reset (other.view); }
    DataViewRef& operator= (const DataViewRef& other) noexcept { reset (other.view); return *this; }
    DataViewRef& operator= (View* newView) noexcept { reset (newView); return *this; }
    ~DataViewRef() { reset (nullptr); }

    void reset (View* newView) noexcept
    {
        if (newView != nullptr)
            ++newView->refCount;
        View* old = view;
        view = newView;
        if (old != nullptr && --old->refCount == 0)
            delete old;
    }

    View* get() const noexcept { return view; }
    View* operator->() const noexcept { return view; }
    View& operator*() const noexcept { return *view; }
    explicit operator bool() const noexcept { return view != nullptr; }

private:
    View* view = nullptr;
};
}
