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
#include <map>
#include <string>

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
        instance() = logger;
        return *logger;
    }

    /** Assertions logged so far, wherever they came from. */
    int count() const { return assertions.load(); }

    /** From now on (the checks are over, the process is winding down) an
        assertion ends the process with a failure at once: nothing else is
        left to report it. */
    void checksFinished() { finished = true; }

    /** An assertion known and left open elsewhere: reported as such, not
        counted, until stopTolerating. Name every one before any other thread
        can log. Keep this list empty wherever possible. */
    void tolerate (const juce::String& where, const juce::String& why)
    {
        tolerated[where.toStdString()].why = why.toStdString();
    }

    /** From now on that assertion counts again. */
    void stopTolerating (const juce::String& where)
    {
        const auto found = tolerated.find (where.toStdString());
        if (found != tolerated.end())
            found->second.active = false;
    }

    /** The logger installed in this process, if any. */
    static AssertionLogger* installed() { return instance().load(); }

    void logMessage (const juce::String& message) override
    {
        for (const auto& [where, tolerance] : tolerated)
            if (tolerance.active && message == "JUCE Assertion failure in " + juce::String (where))
            {
                std::cerr << "known, open: " << where << ": " << tolerance.why << std::endl;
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

    static std::atomic<AssertionLogger*>& instance()
    {
        static std::atomic<AssertionLogger*> logger { nullptr };
        return logger;
    }

    struct Tolerance
    {
        std::string why;
        std::atomic<bool> active { true };
    };

    Report report;
    // Standard containers only: this object is never deleted, and the
    // framework's leak detector would report a framework container in it.
    std::map<std::string, Tolerance> tolerated;
    std::atomic<int> assertions { 0 };
    std::atomic<bool> finished { false };
};

} // namespace testsupport
