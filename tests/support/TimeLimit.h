#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport
{
// Ends the test program when the scope is not left within the limit. For
// code that would otherwise never return (a parser looping on hostile
// input): a hang must fail in seconds instead of stalling CI until its own
// timeout, and nothing can be recovered from it anyway.
class TimeLimit
{
public:
    TimeLimit (std::chrono::seconds limit, const char* what)
        : watchdog ([this, limit, what] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, limit, [this] { return done; }))
              {
                  std::fprintf (stderr, "FAILED: %s did not return within %d s\n", what, (int) limit.count());
                  std::fflush (stderr);
                  std::_Exit (1);
              }
          })
    {
    }

    ~TimeLimit()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
    }

    TimeLimit (const TimeLimit&) = delete;
    TimeLimit& operator= (const TimeLimit&) = delete;

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog;
};
} // namespace testsupport
