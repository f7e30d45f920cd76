/*
 * Tests DataRef, the record for a named block of storage, and the views built on it. Float64Buffer
 * and DataView size a ref in doubles, and DataViewRef counts the holders of a view. Numeric
 * helpers for rounding, buffer reallocation and a paired sort are tested too. Views write their
 * requests into the ref and call its allocation, so the assertions read the ref's fields directly
 * to see what each view call changed. Owned storage grows but keeps its block when less is asked
 * for, while storage the ref does not own is replaced.
 */
#include "runtime/DataRef.h"
#include "runtime/DataView.h"
#include "runtime/NumericRoutines.h"
#include "runtime/PlatformInterface.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Kiln::DataRef;
using Kiln::Float64Buffer;

TEST (DataRef, NewRefIsEmpty)
{
    DataRef ref;
    EXPECT_EQ (ref.name, nullptr);
    EXPECT_EQ (ref.source, nullptr);
    EXPECT_EQ (ref.tag, nullptr);
    EXPECT_EQ (ref.sizeInBytes, 0u);
    EXPECT_EQ (ref.requestedSizeInBytes, 0u);
    EXPECT_EQ (ref.data, nullptr);
    EXPECT_FALSE (ref.touched || ref.owned || ref.fresh || ref.internal);
    EXPECT_EQ (ref.index, -1);
    EXPECT_EQ (ref.dataType.type, 0);
    // With requestedSizeInBytes still 0, allocation leaves data null.
    ref.allocateIfNeeded();              // nothing requested: nothing happens
    EXPECT_EQ (ref.data, nullptr);
}

// The storage sequence 512, 256, 1024 frames of one channel.
TEST (DataRef, StorageGrowsKeepsAndCopiesOnlyTheRecordedSize)
{
    DataRef ref;
    ref.setName ("poke");
    ref.setTag ("data");
    Float64Buffer view (&ref);
    view.setChannels (1);

    // 512 frames × 1 channel × 8 bytes gives 4096 bytes of new, zeroed storage, marked owned and
    // fresh.
    view.requestSize (512);
    ASSERT_NE (ref.data, nullptr);
    EXPECT_EQ (ref.sizeInBytes, 4096u);
    EXPECT_TRUE (ref.owned);
    EXPECT_TRUE (ref.fresh);
    EXPECT_EQ (view.getFrames(), 512u);
    EXPECT_EQ (view.getData(), reinterpret_cast<double*> (ref.data));
    for (Kiln::Index i = 0; i < 512; ++i)
        ASSERT_EQ (view.getData()[i], 0.0);
    for (Kiln::Index i = 0; i < 512; ++i)
        view.getData()[i] = static_cast<double> (i + 1);

    const char* storage512 = ref.data;
    // Asking for 256 frames records 2048 bytes but keeps the 4096-byte block.
    view.requestSize (256);
    EXPECT_EQ (ref.data, storage512);    // the storage stays; it never shrinks
    EXPECT_EQ (ref.sizeInBytes, 2048u);
    EXPECT_EQ (view.getFrames(), 256u);

    // Growing to 8192 bytes copies only the 2048 recorded bytes. Frames 0 to 255 keep i + 1, and
    // fresh turns false because contents were carried over.
    view.requestSize (1024);
    EXPECT_EQ (ref.sizeInBytes, 8192u);
    EXPECT_EQ (view.getFrames(), 1024u);
    EXPECT_FALSE (ref.fresh);            // earlier contents were kept
    const double* d = view.getData();
    for (Kiln::Index i = 0; i < 256; ++i)
        ASSERT_EQ (d[i], static_cast<double> (i + 1)) << i;
    // Frames 256 to 511 were past the recorded size, so they come back as zero.
    for (Kiln::Index i = 256; i < 1024; ++i)
        ASSERT_EQ (d[i], 0.0) << i;
}

// A ref pointing at memory it does not own gets new zeroed storage of the requested 32 bytes, not
// the 64 it recorded. The outside vector is left as it was.
TEST (DataRef, OutsideStorageIsNeverFreedOrCopied)
{
    std::vector<char> outside (64, 'x');
    DataRef ref;
    ref.data = outside.data();
    ref.sizeInBytes = 64;
    ref.requestedSizeInBytes = 32;
    ref.allocateIfNeeded();              // not owned: new zeroed storage
    ASSERT_NE (ref.data, outside.data());
    EXPECT_TRUE (ref.owned);
    EXPECT_TRUE (ref.fresh);
    EXPECT_EQ (ref.sizeInBytes, 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (ref.data[i], 0);
    EXPECT_EQ (outside[0], 'x');
}

// A move carries name, tag, size, ownership, internal and index across but reports fresh as false
// on the target. The source goes back to the defaults of a new ref.
TEST (DataRef, MoveLeavesTheSourceEmptyAndFreshFalse)
{
    DataRef a;
    a.setName ("poke");
    a.setTag ("data");
    a.index = 0;
    a.requestedSizeInBytes = 16;
    a.allocateIfNeeded();
    a.internal = true;
    ASSERT_TRUE (a.fresh);

    DataRef b (std::move (a));
    EXPECT_STREQ (b.name, "poke");
    EXPECT_STREQ (b.tag, "data");
    EXPECT_EQ (b.sizeInBytes, 16u);
    EXPECT_TRUE (b.owned);
    EXPECT_TRUE (b.internal);
    EXPECT_FALSE (b.fresh);
    EXPECT_EQ (b.index, 0);

    EXPECT_EQ (a.name, nullptr);
    EXPECT_EQ (a.tag, nullptr);
    EXPECT_EQ (a.data, nullptr);
    EXPECT_EQ (a.sizeInBytes, 0u);
    EXPECT_EQ (a.index, -1);
    EXPECT_FALSE (a.owned);
}

// An untyped ref (type 0) gets type 2 and rate 44100 from the view, with channels left at 0. A ref
// that is already typed keeps its type, channels and rate, and the view reads its channel count
// from it.
TEST (Float64Buffer, GivesAnUntypedRefItsTypeOnly)
{
    DataRef fresh;
    Float64Buffer view (&fresh);
    EXPECT_EQ (fresh.dataType.type, 2);
    EXPECT_EQ (fresh.dataType.channels, 0u);
    EXPECT_EQ (fresh.sampleRate, 44100.0);
    EXPECT_EQ (view.refCount, 0);
    EXPECT_EQ (view.requestedChannels, 0u);
    EXPECT_EQ (view.getChannels(), 0u);
    EXPECT_EQ (view.getFrames(), 0u);
    EXPECT_EQ (view.getData(), nullptr);

    DataRef typed;
    typed.dataType = Kiln::DataType { 5, 3 };
    typed.sampleRate = 96000;
    Float64Buffer other (&typed);
    EXPECT_EQ (typed.dataType.type, 5);
    EXPECT_EQ (typed.dataType.channels, 3u);
    EXPECT_EQ (typed.sampleRate, 96000.0);
    EXPECT_EQ (other.getChannels(), 3u);
}

// Going from 1 to 2 channels keeps 512 frames and resizes to 512 × 2 × 8 = 8192 bytes. All 1024
// doubles are zeroed, including the 512 that held 1.0.
TEST (Float64Buffer, SetChannelsKeepsFramesAndZeroesEverything)
{
    DataRef ref;
    Float64Buffer view (&ref);
    view.setChannels (1);
    view.requestSize (512);
    for (Kiln::Index i = 0; i < 512; ++i)
        view.getData()[i] = 1.0;

    view.setChannels (2);
    EXPECT_EQ (view.getChannels(), 2u);
    EXPECT_EQ (ref.dataType.channels, 2u);
    EXPECT_EQ (view.getFrames(), 512u);
    EXPECT_EQ (ref.sizeInBytes, 512u * 2u * 8u);
    for (Kiln::Index i = 0; i < 1024; ++i)
        ASSERT_EQ (view.getData()[i], 0.0) << i;

    const char* storage = ref.data;
    view.setChannels (2);                // same count: nothing happens
    EXPECT_EQ (ref.data, storage);
}

TEST (Float64Buffer, AllocateIfNeededWithNewChannelCountZeroesTheStorage)
{
    DataRef ref;
    Float64Buffer writer (&ref);
    writer.setChannels (1);
    writer.requestSize (8);
    for (Kiln::Index i = 0; i < 8; ++i)
        writer.getData()[i] = 3.0;

    writer.allocateIfNeeded();           // no channel request: nothing happens
    EXPECT_EQ (writer.getData()[0], 3.0);

    // The existing 64 bytes are reread as two channels: 64 / (2 × 8) = 4 frames, and the contents
    // are zeroed.
    writer.requestedChannels = 2;
    writer.allocateIfNeeded();
    EXPECT_EQ (writer.getChannels(), 2u);
    EXPECT_EQ (writer.getFrames(), 4u);  // the same 64 bytes, now two channels
    for (Kiln::Index i = 0; i < 8; ++i)
        EXPECT_EQ (writer.getData()[i], 0.0);
}

// Without channels, the view counts plain 8-byte doubles: 10 gives 80 bytes.
TEST (DataView, PlainViewCountsDoubles)
{
    DataRef ref;
    Kiln::DataView view (&ref);
    view.requestSize (10);
    EXPECT_EQ (ref.sizeInBytes, 80u);
    EXPECT_EQ (view.getSize(), 10u);
}

// Bumps an outside counter when destroyed, so the test can see exactly when DataViewRef deletes a
// view.
struct CountedView : Float64Buffer
{
    CountedView (DataRef* ref, int* destroyed) : Float64Buffer (ref), destroyed (destroyed) {}
    ~CountedView() override { ++*destroyed; }
    int* destroyed;
};

// refCount rises with each copy and falls when a copy leaves scope. Assigning a new raw view drops
// the old one, which is destroyed because it had the last holder, and reset(nullptr) destroys the
// second view. The ref itself keeps its name.
TEST (DataViewRef, LastHolderDestroysTheViewNeverTheRef)
{
    DataRef ref;
    ref.setName ("poke");
    int destroyed = 0;
    auto* view = new CountedView (&ref, &destroyed);
    {
        Kiln::DataViewRef<double, CountedView> a (view);
        EXPECT_EQ (view->refCount, 1);
        {
            Kiln::DataViewRef<double, CountedView> b = a;
            EXPECT_EQ (view->refCount, 2);
        }
        EXPECT_EQ (view->refCount, 1);
        EXPECT_EQ (destroyed, 0);

        int otherDestroyed = 0;
        a = new CountedView (&ref, &otherDestroyed);   // re-pointing drops the old view
        EXPECT_EQ (destroyed, 1);
        EXPECT_EQ (otherDestroyed, 0);
        a.reset (nullptr);
        EXPECT_EQ (otherDestroyed, 1);
    }
    EXPECT_STREQ (ref.name, "poke");
}

// Halves round away from zero (2.5 gives 3, -0.5 gives -1), and everything else goes to the
// nearest integer (1.49 gives 1).
TEST (NumericRoutines, RoundHalfAway)
{
    struct Case { double x; double expected; };
    const Case cases[] = {
        { 2.5, 3 }, { 2.4, 2 }, { -2.5, -3 }, { 0.5, 1 }, { -0.5, -1 }, { 1.49, 1 },
        { 0.0, 0 }, { 3.0, 3 }, { 1.5000001, 2 }, { -1.49, -1 }, { 2.6, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Kiln::roundHalfAway (c.x), c.expected) << c.x;
}

// Growing from 4 to 64 keeps the first four values and zeroes the 60 added. Shrinking to 2 keeps
// b[1] = 2, and a new size of 0 returns null.
TEST (NumericRoutines, ReallocSignalBufferZeroesOnlyTheAddedPart)
{
    double* b = Kiln::reallocSignalBuffer (nullptr, 0, 4);
    ASSERT_NE (b, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (b[i], 0.0);
        b[i] = i + 1.0;
    }
    b = Kiln::reallocSignalBuffer (b, 4, 64);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (b[i], i + 1.0);
    for (int i = 4; i < 64; ++i)
        EXPECT_EQ (b[i], 0.0);
    b = Kiln::reallocSignalBuffer (b, 64, 2);
    EXPECT_EQ (b[1], 2.0);
    EXPECT_EQ (Kiln::reallocSignalBuffer (b, 2, 0), nullptr);   // frees
}

// Keys are sorted and each swap is mirrored in the companion list. The order is not stable: in the
// second case, equal keys 2 with companions 20 and 21 come out as 21, 20.
TEST (NumericRoutines, SortWithCompanion)
{
    struct Case { std::vector<std::int64_t> keys, companion, sortedKeys, sortedCompanion; };
    // Expected orders from an independent run of the same quicksort.
    const Case cases[] = {
        { { 3, 1, 2 }, { 30, 10, 20 }, { 1, 2, 3 }, { 10, 20, 30 } },
        { { 2, 1, 2, 1 }, { 20, 10, 21, 11 }, { 1, 1, 2, 2 }, { 10, 11, 21, 20 } },
        { { 5, 5, 5 }, { 1, 2, 3 }, { 5, 5, 5 }, { 1, 2, 3 } },
        { { 4, 3, 2, 1 }, { 40, 30, 20, 10 }, { 1, 2, 3, 4 }, { 10, 20, 30, 40 } },
        { { 0 }, { 0 }, { 0 }, { 0 } },
        { { 7, -3, 7, 0, -3 }, { 1, 2, 3, 4, 5 }, { -3, -3, 0, 7, 7 }, { 2, 5, 4, 3, 1 } },
    };
    for (const auto& c : cases)
    {
        Kiln::indexlist keys, companion;
        for (auto k : c.keys) keys.push (k);
        for (auto v : c.companion) companion.push (v);
        // The upper bound is inclusive, hence size - 1; a single element sorts the range 0..0.
        Kiln::sortWithCompanion (keys, companion, 0, static_cast<std::int64_t> (keys.size()) - 1);
        for (std::size_t i = 0; i < c.keys.size(); ++i)
        {
            EXPECT_EQ (keys[i], c.sortedKeys[i]) << i;
            EXPECT_EQ (companion[i], c.sortedCompanion[i]) << i;
        }
    }
}

// lo = 1 > hi = 0 is an empty range, so both lists stay as given.
TEST (NumericRoutines, SortWithCompanionOnAnEmptyRangeDoesNothing)
{
    Kiln::indexlist keys { 2, 1 }, companion { 20, 10 };
    Kiln::sortWithCompanion (keys, companion, 1, 0);
    EXPECT_EQ (keys[0], 2);
    EXPECT_EQ (companion[0], 20);
}
}
