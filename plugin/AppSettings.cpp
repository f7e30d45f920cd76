#include "AppSettings.h"
#include "SafeTextFile.h"
#include "StateFormat.h"
#include "platform/Platform.h"

#include <algorithm>

namespace tlwk
{
namespace
{
// A file that stays unreadable through this many saves in a row is taken to
// be damaged rather than briefly held by someone else.
constexpr int unreadableSavesBeforeMovingAside = 3;
constexpr int gatherPauseMs = 30;
constexpr int idleWakeMs = 500;
constexpr int retryPauseMs = 25;

// Stores of one process each hold their own State, and the writer thread and
// a closing editor may save two of them at the same moment. Each save reads
// the file, merges and writes it back, so two overlapping saves would lose
// the first one's keys: one save at a time per process.
std::mutex settingsFileLock;

enum class LoadResult { loaded, missing, unreadable };

// Text that XML can carry: a control character (other than tab and line
// ends) can only be written as a reference that no XML reader accepts, ours
// included, so a file holding one would never load again.
bool isXmlText (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();

        if (! (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
               || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF)))
            return false;
    }

    return true;
}

LoadResult loadPropertiesChecked (const juce::File& file, juce::PropertySet& result)
{
    juce::String text;

    if (! readTextFileWithRetry (file, text))
    {
        return platform::getFileAttributes (file.getFullPathName()) == platform::invalidFileAttributes
                   ? LoadResult::missing
                   : LoadResult::unreadable;
    }

    // The file is outside input like a preset: the same bounded reader
    // takes only well-formed XML that the framework's parser can read safely.
    // A refused file counts as malformed.
    const auto xml = StateFormat::parseBoundedXml (text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return LoadResult::unreadable;

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("VALUE") || ! child->hasAttribute ("name"))
            continue;

        const auto key = child->getStringAttribute ("name");
        const auto value = child->getStringAttribute ("val");

        // An entry that could not be saved again is left out, so what is
        // loaded can always be written back and read once more.
        if (key.isNotEmpty() && isXmlText (key) && isXmlText (value))
            result.setValue (key, value);
    }

    return LoadResult::loaded;
}

juce::String toXmlText (juce::PropertySet& values)
{
    juce::XmlElement root ("PROPERTIES");
    const auto& all = values.getAllProperties();

    for (int i = 0; i < all.size(); ++i)
    {
        if (! isXmlText (all.getAllKeys()[i]) || ! isXmlText (all.getAllValues()[i]))
            continue;

        auto* entry = root.createNewChildElement ("VALUE");
        entry->setAttribute ("name", all.getAllKeys()[i]);
        entry->setAttribute ("val", all.getAllValues()[i]);
    }

    return root.toString();
}

// Keeps a damaged settings file beside the new one, so nothing the user had
// is destroyed, and frees the name for a fresh file.
bool moveAside (const juce::File& file)
{
    const auto base = file.getFullPathName() + ".unreadable";
    auto aside = base;

    for (int n = 2; platform::getFileAttributes (aside) != platform::invalidFileAttributes; ++n)
    {
        if (n > 1000)
            return false;

        aside = base + "-" + juce::String (n);
    }

    return platform::moveFileReplacing (file.getFullPathName(), aside);
}

// Returns a taken batch to the pending set; a value set since then is newer
// and stays.
void putBack (AppSettings::State& state, const juce::StringPairArray& taken)
{
    const std::lock_guard<std::mutex> lock (state.pendingLock);

    for (int i = 0; i < taken.size(); ++i)
        if (! state.pending.containsKey (taken.getAllKeys()[i]))
            state.pending.set (taken.getAllKeys()[i], taken.getAllValues()[i]);
}
} // namespace

juce::File settingsFolder()
{
    return platform::applicationDataFolder().getChildFile ("Tellwick");
}

juce::PropertySet loadProperties (const juce::File& file)
{
    juce::PropertySet result (false);

    if (loadPropertiesChecked (file, result) != LoadResult::loaded)
        return juce::PropertySet (false);

    return result;
}

bool saveState (AppSettings::State& state)
{
    const std::lock_guard<std::mutex> saveGuard (state.saveLock);
    juce::StringPairArray taken (true);

    {
        const std::lock_guard<std::mutex> lock (state.pendingLock);
        std::swap (taken, state.pending);
    }

    if (taken.size() == 0)
        return true;

    const std::lock_guard<std::mutex> fileGuard (settingsFileLock);
    juce::PropertySet fresh (false);

    if (loadPropertiesChecked (state.settingsFile, fresh) == LoadResult::unreadable)
    {
        // Merging into an empty set here would wipe every key the file holds.
        if (++state.unreadableSaves < unreadableSavesBeforeMovingAside
            || ! moveAside (state.settingsFile))
        {
            putBack (state, taken);
            return false;
        }

        fresh = juce::PropertySet (false);
    }

    state.unreadableSaves = 0;

    for (int i = 0; i < taken.size(); ++i)
        fresh.setValue (taken.getAllKeys()[i], taken.getAllValues()[i]);

    if (! writeTextFileAtomically (state.settingsFile, toXmlText (fresh)))
    {
        putBack (state, taken);
        return false;
    }

    return true;
}

//==============================================================================
AppSettings::Writer::Writer() : juce::Thread ("Tellwick settings writer") {}

AppSettings::Writer::~Writer()
{
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (2000);
    flushPending();
}

void AppSettings::Writer::run()
{
    while (! threadShouldExit())
    {
        wakeEvent.wait (idleWakeMs);

        // Leaving now is safe: the destroying thread flushes once more.
        if (threadShouldExit())
            break;

        platform::sleep (gatherPauseMs);
        flushPending();
    }
}

void AppSettings::Writer::flushPending()
{
    std::vector<std::weak_ptr<State>> taken;

    {
        const std::lock_guard<std::mutex> lock (queueLock);
        taken.swap (queue);
    }

    const bool onOwnThread = getCurrentThreadId() == getThreadId();
    std::vector<std::shared_ptr<State>> visited;
    std::vector<std::weak_ptr<State>> later;

    for (std::size_t i = 0; i < taken.size(); ++i)
    {
        // Stopping: leave the rest for the final flush on the destroying thread.
        if (onOwnThread && threadShouldExit())
        {
            later.insert (later.end(), taken.begin() + static_cast<std::ptrdiff_t> (i), taken.end());
            break;
        }

        auto live = taken[i].lock();

        // A state queued many times is saved once per flush.
        if (live == nullptr || std::find (visited.begin(), visited.end(), live) != visited.end())
            continue;

        visited.push_back (live);

        if (! saveState (*live))
            later.push_back (live);
    }

    // Put back without waking: the next wake tries again.
    if (! later.empty())
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        queue.insert (queue.begin(), later.begin(), later.end());
    }
}

void AppSettings::Writer::enqueue (const std::shared_ptr<State>& stateToSave, bool wake)
{
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        queue.push_back (stateToSave);
    }

    if (wake)
        wakeEvent.signal();
}

std::shared_ptr<AppSettings::Writer> sharedWriter()
{
    struct Holder
    {
        juce::SpinLock lock;
        std::weak_ptr<AppSettings::Writer> writer;
    };

    static Holder holder;
    const juce::SpinLock::ScopedLockType guard (holder.lock);

    if (auto live = holder.writer.lock())
        return live;

    auto created = std::make_shared<AppSettings::Writer>();
    created->startThread (juce::Thread::Priority::low);
    holder.writer = created;
    return created;
}

//==============================================================================
AppSettings::AppSettings (const juce::String& productName)
{
    const auto file = settingsFolder().getChildFile (productName).getChildFile (productName + ".settings");
    state = std::make_shared<State> (file);
    writer = sharedWriter();
    file.getParentDirectory().createDirectory();
    properties = loadProperties (file);
}

AppSettings::~AppSettings()
{
    if (! saveState (*state))
    {
        platform::sleep (retryPauseMs);

        // Still unwritten: when this is the last store, the writer's final
        // flush below tries once more; otherwise the values are lost here.
        if (! saveState (*state))
            writer->enqueue (state, false);
    }
}

void AppSettings::setValue (const juce::String& key, const juce::var& value)
{
    if (key.isEmpty())
        return;

    const auto text = value.toString();

    {
        const juce::ScopedLock lock (properties.getLock());
        const auto& all = properties.getAllProperties();

        if (all.containsKey (key) && all[key] == text)
            return;

        properties.setValue (key, text);
    }

    {
        const std::lock_guard<std::mutex> lock (state->pendingLock);
        state->pending.set (key, text);
    }

    writer->enqueue (state, true);
}
} // namespace tlwk
