/*
 * Provides views over a DataRef. DataView counts 8-byte elements. InterleavedAudioBuffer counts
 * frames by dividing that count by the ref's channel count, and points samples at the ref's data.
 * Float64Buffer stamps an untyped ref as float64 at 44100. Each resize writes
 * requestedSizeInBytes, lets the ref allocate, then calls refresh so counts and pointers follow
 * the new storage.
 */
#include "DataView.h"
#include "PlatformInterface.h"

namespace Kiln
{
// A null ref gives a count of 0 here, but the other methods dereference dataRef.
DataView::DataView (DataRef* ref) : elementCount (ref != nullptr ? ref->sizeInBytes / 8 : 0), dataRef (ref) {}

void DataView::refresh()
{
    elementCount = dataRef->sizeInBytes / 8;
}

void DataView::allocateIfNeeded()
{
    dataRef->allocateIfNeeded();
    refresh();
}

void DataView::requestSize (Index n)
{
    // n elements at 8 bytes each: 100 elements request 800 bytes.
    dataRef->requestedSizeInBytes = n * 8;
    dataRef->allocateIfNeeded();
    refresh();
}

InterleavedAudioBuffer::InterleavedAudioBuffer (DataRef* ref) : DataView (ref) {}

void InterleavedAudioBuffer::refresh()
{
    channels = static_cast<Index> (dataRef->dataType.channels);
    samples = reinterpret_cast<double*> (dataRef->data);
    // Example: 800 bytes with 2 channels gives 800 / 8 / 2 = 50 frames. With 0 channels the count
    // is 0 instead of a division by zero.
    elementCount = channels == 0 ? 0 : dataRef->sizeInBytes / 8 / channels;
}

void InterleavedAudioBuffer::allocateIfNeeded()
{
    if (requestedChannels == 0)
        return;
    // A different channel count makes the old interleaving meaningless.
    if (channels != 0 && channels != requestedChannels && dataRef->data != nullptr)
        getPlatform()->memset (dataRef->data, 0, dataRef->sizeInBytes);
    dataRef->dataType.channels = requestedChannels;
    // The first refresh takes on the new channel count; the second picks up the data pointer and
    // size that allocation may have changed.
    refresh();
    dataRef->allocateIfNeeded();
    refresh();
}

void InterleavedAudioBuffer::requestSize (Index frames)
{
    // Uses the current channel count: 512 frames at 2 channels request 8192 bytes. With 0 channels
    // the request is 0, and nothing happens.
    dataRef->requestedSizeInBytes = frames * channels * 8;
    dataRef->allocateIfNeeded();
    refresh();
}

void InterleavedAudioBuffer::setChannels (Index n)
{
    if (n == channels)
        return;
    // The frame count is saved before refresh recomputes it with the new channel count. Example:
    // 50 frames going to 4 channels request 50 * 4 * 8 = 1600 bytes in a new zeroed block, so old
    // samples are not kept.
    const Index frames = elementCount;
    dataRef->dataType.channels = n;
    refresh();
    channels = n;
    if (dataRef->owned && dataRef->data != nullptr)
        getPlatform()->free (dataRef->data);
    // Outside storage is only let go of, never freed here.
    dataRef->data = nullptr;
    dataRef->sizeInBytes = 0;
    dataRef->owned = false;
    dataRef->requestedSizeInBytes = frames * n * 8;
    dataRef->allocateIfNeeded();
    refresh();
}

Float64Buffer::Float64Buffer (DataRef* ref) : InterleavedAudioBuffer (ref)
{
    rebuild();
}

void Float64Buffer::rebuild()
{
    elementCount = dataRef->sizeInBytes / 8;
    // Only untyped refs are stamped. Channels stay 0, so the frame count reads 0 until channels
    // are set.
    if (dataRef->dataType.type == DataType::untyped)
    {
        dataRef->dataType = DataType { DataType::float64, 0 };
        dataRef->sampleRate = 44100;
    }
    refresh();
}
}
