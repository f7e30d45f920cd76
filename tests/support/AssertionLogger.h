#pragma once

// Turns a framework assertion into a failure of the running check. The test
// builds log assertions (JUCE_LOG_ASSERTIONS) instead of compiling them out,
// and the framework hands every log line to the current juce::Logger: this
// one passes the lines on to stderr and reports the assertions.
//
// Include after the JUCE headers. Install one per process, first thing in
// main, and keep it until the process ends: the leak detector and other
// static destructors may still assert after main has returned.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace testsupport
{

class AssertionLogger : public juce::Logger
{
public:
    /** Called for every assertion while the checks run (any thread). */
    using Report = std::function<void (const juce::String&)>;

    static AssertionLogger& install (Report report)
    {
        // Never deleted: it must outlive every static destructor.
        static auto* logger = new AssertionLogger();
        logger->report = std::move (report);
        juce::Logger::setCurrentLogger (logger);
        return *logger;
    }

    /** Assertions logged so far, wherever they came from. */
    int count() const { return assertions.load(); }

    /** From now on (the checks are over, the process is winding down) an
        assertion ends the process with a failure at once: nothing else is
        left to report it. */
    void checksFinished() { finished = true; }

    /** An assertion known and left open elsewhere: reported as such, not
        counted. Keep this list empty wherever possible. */
    void tolerate (const juce::String& where, const juce::String& why) { tolerated.set (where, why); }

    void logMessage (const juce::String& message) override
    {
        for (auto& t : tolerated.getAllKeys())
            if (message == "JUCE Assertion failure in " + t)
            {
                std::cerr << "known, open: " << t << ": " << tolerated[t] << std::endl;
                return;
            }

        std::cerr << message << std::endl;
        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        ++assertions;
        if (finished)
        {
            std::cerr << "a framework assertion after the checks finished" << std::endl;
            std::fflush (nullptr);
            std::_Exit (1);
        }
        if (report)
            report (message);
    }

private:
    AssertionLogger() = default;

    Report report;
    juce::StringPairArray tolerated;
    std::atomic<int> assertions { 0 };
    std::atomic<bool> finished { false };
};

} // namespace testsupport
