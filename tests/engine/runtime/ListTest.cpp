/*
 * Tests Kiln::list, a growable double array, and Kiln::indexlist for 64-bit integers. Capacity
 * rises in steps of eight, both when pushing and when copying. An out-of-range read gives 0 and an
 * out-of-range write changes no element. The first such access prints one report through the
 * installed platform, and an atomic flag on that platform object stops any repeat. FreshPlatform
 * installs a recording platform, so the tests can count reports no matter what ran earlier in the
 * process.
 */
#include "runtime/List.h"
#include "runtime/PlatformInterface.h"
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Kiln::list;

// Holds 1, 2, ..., n, so the copy and splice checks can compare exact values.
list makeList (std::size_t n)
{
    list l;
    for (std::size_t i = 0; i < n; ++i)
        l.push (static_cast<double> (i + 1));
    return l;
}

// Copies size() elements from data(); for an empty list the range is empty, so a null data() is
// fine.
std::vector<double> values (const list& l)
{
    return std::vector<double> (l.data(), l.data() + l.size());
}

// Installs a fresh StdLib platform (its own once-per-process flag) that
// records what it prints, and restores the process-wide object afterwards.
struct FreshPlatform : Kiln::PlatformInterfaceStdLib
{
    FreshPlatform() { Kiln::setPlatform (this); }
    ~FreshPlatform() override { Kiln::setPlatform (nullptr); }
    // Locked because the concurrent test can reach this from four threads at once.
    void printMessage (const char* text) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        printed.emplace_back (text);
    }
    std::mutex mutex;
    std::vector<std::string> printed;
};

// A copy of 0 elements gets no storage and a null data(). Otherwise the capacity is the count
// rounded down to a multiple of eight, plus eight: 7 gives 8, 8 gives 16 and 16 gives 24. A copy
// never shares the source's storage.
TEST (List, CopyCapacity)
{
    struct Case { std::size_t count; std::size_t capacity; };
    const Case cases[] = { { 0, 0 }, { 1, 8 }, { 7, 8 }, { 8, 16 }, { 9, 16 }, { 15, 16 }, { 16, 24 }, { 17, 24 } };
    for (const auto& c : cases)
    {
        const list source = makeList (c.count);
        const list copy (source);
        EXPECT_EQ (copy.size(), c.count);
        EXPECT_EQ (copy.getCapacity(), c.capacity) << "count " << c.count;
        EXPECT_EQ (values (copy), values (source));
        if (c.count == 0)
            EXPECT_EQ (copy.data(), nullptr);
        else
            EXPECT_NE (copy.data(), source.data());
    }
}

TEST (List, PushGrowsInStepsOfEight)
{
    // Capacity after the n-th push, n = 1..18.
    const std::size_t expected[] = { 8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 24, 24 };
    list l;
    for (std::size_t n = 1; n <= 18; ++n)
    {
        l.push (static_cast<double> (n) * 0.5);
        EXPECT_EQ (l.size(), n);
        EXPECT_EQ (l.getCapacity(), expected[n - 1]) << "after push " << n;
    }
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ (l[i], static_cast<double> (i + 1) * 0.5);

    // Pushing with no argument appends 0.0.
    l.push();
    EXPECT_EQ (l.size(), 19u);
    EXPECT_EQ (l[18], 0.0);
}

TEST (List, AssignCopiesAndReusesStorageWhenLargeEnough)
{
    // Twelve pushes pass 8, so the capacity is 16.
    list target = makeList (12);         // capacity 16
    const double* storage = target.data();
    const list small { 9.0, 8.0 };
    // Two elements fit in the existing 16 slots, so the same storage is kept rather than
    // reallocated.
    target.assign (small);
    EXPECT_EQ (values (target), (std::vector<double> { 9.0, 8.0 }));
    EXPECT_EQ (target.data(), storage);
    EXPECT_EQ (target.getCapacity(), 16u);

    const list big = makeList (20);
    // Twenty elements exceed 16, so the capacity grows to 24.
    target = big;
    EXPECT_EQ (values (target), values (big));
    EXPECT_EQ (target.getCapacity(), 24u);

    target.assign (target);              // self-assignment keeps everything
    EXPECT_EQ (values (target), values (big));
}

// spliceFront removes and returns at most the first three elements; a shorter list gives up all it
// has and is left empty.
TEST (List, SpliceFront)
{
    struct Case { std::vector<double> in; std::vector<double> head; std::vector<double> rest; };
    const Case cases[] = {
        { { 1, 2, 3, 4, 5 }, { 1, 2, 3 }, { 4, 5 } },
        { { 1, 2, 3 }, { 1, 2, 3 }, {} },
        { { 1, 2 }, { 1, 2 }, {} },
        { {}, {}, {} },
        { { 1, 2, 3, 4, 5, 6, 7 }, { 1, 2, 3 }, { 4, 5, 6, 7 } },
    };
    for (const auto& c : cases)
    {
        list l;
        for (double v : c.in)
            l.push (v);
        const list head = l.spliceFront();
        EXPECT_EQ (values (head), c.head);
        EXPECT_EQ (values (l), c.rest);
    }
}

TEST (List, OutOfRangeReadGivesZeroAndWriteHarmsNothing)
{
    FreshPlatform platform;
    list l { 1.0, 2.0, 3.0 };
    EXPECT_EQ (l[5], 0.0);
    // The write goes to a spare slot outside the elements, so size and values are untouched.
    l[7] = 42.0;                          // lands in the spare element
    EXPECT_EQ (values (l), (std::vector<double> { 1.0, 2.0, 3.0 }));
    EXPECT_EQ (l[3], 0.0);                // a read after the write still gives 0
    const list& constView = l;
    EXPECT_EQ (constView[100], 0.0);
    EXPECT_EQ (l.size(), 3u);

    list empty;
    EXPECT_EQ (empty[0], 0.0);

    // Four out-of-range accesses, yet one line, since only the first sets the platform's flag and
    // prints.
    ASSERT_EQ (platform.printed.size(), 1u);
    EXPECT_EQ (platform.printed[0], "list index out of range");
}

// Four threads race on the same platform with 100 out-of-range reads each, and the flag still lets
// only one report through.
TEST (List, ConcurrentOutOfRangeReadsReportOnce)
{
    FreshPlatform platform;
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&go] {
            const list l { 1.0 };
            while (! go.load())
                std::this_thread::yield();
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ (l[static_cast<std::size_t> (i + 1)], 0.0);
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (platform.printed.size(), 1u);
}

// The real printing path on standard output, with a fresh platform object
// of the kind the process installs, so the once-per-process flag starts
// clear whatever ran before in this process: exactly one line, however many
// reads go past the end.
TEST (ListProcessWideReport, PrintsAtMostOncePerProcess)
{
    // A fresh object starts with its flag clear, so the report prints even if earlier tests
    // already triggered one.
    Kiln::PlatformInterfaceStdLib fresh;
    Kiln::setPlatform (&fresh);
    std::string out;
    {
        const list a { 1.0, 2.0, 3.0 };
        const list b;
        testing::internal::CaptureStdout();
        EXPECT_EQ (a[5], 0.0);
        EXPECT_EQ (b[0], 0.0);
        EXPECT_EQ (a[3], 0.0);
        out = testing::internal::GetCapturedStdout();
    }
    // Puts the process's standard platform back before fresh goes out of scope.
    Kiln::setPlatform (&Kiln::getStdLibPlatform());
    EXPECT_EQ (out, "list index out of range\n");
    EXPECT_TRUE (fresh.listIndexReported.load());
}

TEST (List, IntegerListsHoldSixtyFourBitValues)
{
    Kiln::indexlist l;
    // 1 shifted left by 40 does not fit in 32 bits, so reading it back proves the elements are
    // 64-bit.
    l.push (std::int64_t { 1 } << 40);
    l.push (-7);
    EXPECT_EQ (l[0], std::int64_t { 1 } << 40);
    EXPECT_EQ (l[1], -7);
}
}
