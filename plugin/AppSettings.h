#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tlwk
{
// A product's per-user settings (window scale, tooltips, preset locks), kept
// in <application data>/Tellwick/<product>/<product>.settings.
//
// Reads come from memory: the file is loaded once when the store is created.
// Writes are deferred: setValue only records the change and wakes one
// process-wide writer thread, which gathers changes for 30 ms, merges them
// into the file's current content and replaces the file atomically.
// Destroying a store saves its outstanding changes at once.
class AppSettings
{
public:
    struct State
    {
        explicit State (const juce::File& file) : settingsFile (file) {}

        juce::File settingsFile;
        std::mutex pendingLock;
        std::mutex saveLock;
        juce::StringPairArray pending { true };   // keys compared ignoring case

        // Saves in a row that found the file present but unreadable; guarded
        // by saveLock. After a few the file is moved aside so saving resumes.
        int unreadableSaves = 0;
    };

    class Writer : public juce::Thread
    {
    public:
        Writer();
        ~Writer() override;
        void run() override;

        // Saves every queued state that is still alive; one that could not be
        // written goes back on the queue for a later wake.
        void flushPending();
        void enqueue (const std::shared_ptr<State>& state, bool wake);

        std::mutex queueLock;
        std::vector<std::weak_ptr<State>> queue;
        juce::WaitableEvent wakeEvent;   // auto-reset
    };

    explicit AppSettings (const juce::String& productName);
    ~AppSettings();

    void setValue (const juce::String& key, const juce::var& value);

    std::shared_ptr<State> state;
    std::shared_ptr<Writer> writer;
    juce::PropertySet properties;   // every value as text; case-sensitive keys

    JUCE_DECLARE_NON_COPYABLE (AppSettings)
};

// The maker's folder, "Tellwick", in the per-user application data folder.
juce::File settingsFolder();

// The settings in file; empty when it is missing, unreadable or malformed.
juce::PropertySet loadProperties (const juce::File& file);

// Writes the state's pending changes, merged into the file's current content.
// True when there was nothing to write or it was written; false when the
// changes were put back into the state's pending set for a later try (the
// file could not be written, or it exists but cannot be read or parsed, so
// merging into it would wipe the values it holds).
bool saveState (AppSettings::State& state);

// The live writer, started when none is running.
std::shared_ptr<AppSettings::Writer> sharedWriter();
} // namespace tlwk
