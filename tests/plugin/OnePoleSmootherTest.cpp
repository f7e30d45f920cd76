#include <gtest/gtest.h>
#include "OnePoleSmoother.h"
#include "DcBlocker.h"
#include <cmath>

TEST (OnePoleSmoother, PrepareSetsCoefficientAndStart)
{
    OnePoleSmoother s;
    s.prepare (48000.0, 0.02, 1.0f);
    EXPECT_EQ (s.sampleRate, 48000.0);
    EXPECT_FLOAT_EQ (s.coefficient, static_cast<float> (std::exp (-1.0 / 960.0)));
    EXPECT_EQ (s.current, 1.0f);
    EXPECT_EQ (s.target, 1.0f);
}

// Rate 1000 Hz and 10 ms: coefficient exp(-0.1) = 0.904837429 (float); from
// 0 towards 2 each step gives 2 + (current - 2) x c, each product and sum
// rounded to float. The values were worked out in single precision outside
// the code.
TEST (OnePoleSmoother, OneStepFollowsTheFormula)
{
    OnePoleSmoother s;
    s.prepare (1000.0, 0.01, 0.0f);
    EXPECT_EQ (s.coefficient, 0.904837429523468f);
    s.target = 2.0f;
    EXPECT_EQ (s.step(), 0.19032514095306396f);
    EXPECT_EQ (s.step(), 0.3625384569168091f);
    EXPECT_EQ (s.step(), 0.5183634757995605f);
    EXPECT_EQ (s.current, 0.5183634757995605f);
}

// The plain float recursion stalls a hair short of its target once a step
// rounds back onto the value it started from (the bypass fade stuck at about
// 0.99997 at 48 kHz). The smoother must arrive exactly.
TEST (OnePoleSmoother, ArrivesExactlyWhereThePlainRecursionStalls)
{
    struct Case { double rate, seconds; float from, to; };
    const Case cases[] = {
        { 48000.0, 0.02, 0.0f, 1.0f },   // bypass fade back to the wet path
        { 48000.0, 0.02, 1.0f, 0.0f },
        { 384000.0, 0.025, 0.1f, 15.8489f },
        { 705600.0, 0.4, 1.0f, 0.537031796f },
        { 192000.0, 0.02, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OnePoleSmoother s;
        s.prepare (c.rate, c.seconds, c.from);
        s.target = c.to;

        // Show the fixture meets the fault: the unguarded recursion never arrives.
        float plain = c.from;
        for (int i = 0; i < 40 * static_cast<int> (c.rate * c.seconds); ++i)
            plain = c.to + (plain - c.to) * s.coefficient;
        if (c.from == 0.0f && c.to == 1.0f && c.rate == 48000.0) {
            EXPECT_NE (plain, c.to); }

        int steps = 0;
        while (s.current != c.to && steps < 100 * static_cast<int> (c.rate * c.seconds))
        {
            s.step();
            ++steps;
        }
        EXPECT_EQ (s.current, c.to);
        EXPECT_EQ (s.step(), c.to); // and stays there
    }
}

TEST (DcBlocker, FiveHertzCornerRemovesDc)
{
    DcBlocker d;
    d.prepare (5.0, 384000.0);
    EXPECT_DOUBLE_EQ (d.coefficient, std::exp (-2.0 * M_PI * 5.0 / 384000.0));
    EXPECT_EQ (d.process (1.0), 1.0); // first step passes the edge
    double y = 0.0;
    for (int i = 0; i < 384000; ++i)
        y = d.process (1.0);
    EXPECT_NEAR (y, 0.0, 1e-9);
    d.y1 = 1e-31;
    d.flushDenormals();
    EXPECT_EQ (d.y1, 0.0);
}
