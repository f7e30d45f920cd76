/*
 * Tests the settings store against a temporary home folder. Values set on a tlwk::AppSettings are
 * queued, and a writer thread shared by all open stores gathers them after a pause. It merges them
 * into the settings file through a temporary file, which is then moved over it; closing a store
 * saves on the calling thread instead. The later tests call saveState on a bare State to check
 * failure handling directly. platform::ScopedHooks replaces the platform's sleep and observes file
 * calls by kind and path. A file hook that returns true makes that call fail, which is how these
 * tests simulate locked or unwritable files.
 */
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "SafeTextFile.h"
#include "platform/Platform.h"
#include "TempFolder.h"
#include "TimeLimit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>

namespace platform = tlwk::platform;
using testsupport::TempFolder;

namespace
{
class AppSettingsTest : public ::testing::Test
{
protected:
    // Declared before scopedHome, so the folder exists when ScopedHome redirects the home folder
    // to it. Members are destroyed in reverse order, so the redirection ends before the folder
    // goes.
    TempFolder home;
    testsupport::ScopedHome scopedHome { home.get() };

    // The path the store uses under the redirected home; every test reads or seeds this file.
    juce::File settingsFile() const { return home / ".config/Tellwick/Quorvane/Quorvane.settings"; }

    // Reads the file afresh on each call, so a check sees what is on disk now, not what a store
    // holds in memory.
    juce::PropertySet onDisk() const { return tlwk::loadProperties (settingsFile()); }

    // "<absent>" as the default tells a missing key apart from one stored with an empty value.
    juce::String valueOnDisk (const juce::String& key) const { return onDisk().getValue (key, "<absent>"); }

    // Waits for the writer thread to put what we expect on disk. The limit
    // only ends a test whose write never comes, however slow the machine.
    bool eventually (const std::function<bool()>& condition, int timeoutMs = 30000) const
    {
        // Polls every 5 ms until the deadline, then tests once more, so a condition that turned
        // true during the last sleep still passes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (std::chrono::steady_clock::now() < end)
        {
            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return condition();
    }
};

// Counts the moves that replace the settings file: one per file write.
struct WriteCounter
{
    explicit WriteCounter (const juce::File& file)
        : path (file.getFullPathName()),
          hooks ({ {}, [this] (platform::Call call, const juce::String& p) {
                      // Counts only moves onto the settings path, one per completed write. It
                      // returns false so that every call goes ahead unchanged.
                      if (call == platform::Call::move && p == path)
                          ++writes;
                      return false;
                  } })
    {
    }

    // path and writes are declared before hooks, so both exist before the hook is installed and
    // can be called from the writer thread.
    juce::String path;
    std::atomic<int> writes { 0 };
    platform::ScopedHooks hooks;
};

void writeSettingsFile (const juce::File& file, const std::string& bytes)
{
    // Creates the settings folder first, since a fresh home has none.
    file.getParentDirectory().createDirectory();
    testsupport::writeBytes (file, bytes);
}

// Files the framework's own XML reader never returns from, or reads past the
// end of.
const std::string hostileFiles[] = {
    "<PROPERTIES><?x?>a</PROPERTIES>",
    "<PROPERTIES><VALUE name=\"a\" val=\"&#x41",
    // A malformed tag sends the framework's parser into a quoted value that
    // runs past "<!--", then back to text ending in an unterminated reference.
    "<PROPERTIES><VALUE n%u=\"a\" v=\"1 /><VALUE w=\"x>t<!--\" c\"/>\r\n&#x200",
};

// Written in the same layout the store produces, so a file rewritten with unchanged values
// compares equal byte for byte.
const std::string threeValues = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                                "  <VALUE name=\"a\" val=\"1\"/>\r\n  <VALUE name=\"b\" val=\"two\"/>\r\n"
                                "  <VALUE name=\"uiScale\" val=\"1.25\"/>\r\n</PROPERTIES>\r\n";
} // namespace

//==============================================================================
TEST_F (AppSettingsTest, FileHoldsExactBytesOfTheDefaultXmlFormat)
{
    {
        // The store closes at the end of the block, and its closing save finishes before the
        // destructor returns, so the file is complete when it is read.
        tlwk::AppSettings settings ("Quorvane");
        // A bool is stored as the text "1".
        settings.setValue ("tooltips", true);
    }

    EXPECT_EQ (testsupport::fileString (settingsFile()),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<PROPERTIES>\r\n"
               "  <VALUE name=\"tooltips\" val=\"1\"/>\r\n"
               "</PROPERTIES>\r\n");
}

TEST_F (AppSettingsTest, ValuesAreStoredAsTheirText)
{
    {
        tlwk::AppSettings settings ("Quorvane");
        settings.setValue ("lock.Oversampling", false);
        settings.setValue ("uiScale", 1.25);
        // Doubles keep a decimal point: 1.25 stays "1.25", and 1.0 is stored as "1.0", not "1".
        settings.setValue ("whole", 1.0);
        settings.setValue ("name", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 & <b>")));
        // An empty key is dropped, so four keys reach the file, in the order they were set.
        settings.setValue ("", "ignored");
    }

    const auto values = onDisk().getAllProperties();
    EXPECT_EQ (values.getAllKeys(), juce::StringArray ("lock.Oversampling", "uiScale", "whole", "name"));
    EXPECT_EQ (values["lock.Oversampling"], "0");
    EXPECT_EQ (values["uiScale"], "1.25");
    EXPECT_EQ (values["whole"], "1.0");
    EXPECT_EQ (values["name"], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 & <b>")));

    // Opened after the save, so its memory is loaded from the file.
    tlwk::AppSettings reopened ("Quorvane");
    EXPECT_FALSE (reopened.properties.getBoolValue ("lock.Oversampling", true));
    EXPECT_DOUBLE_EQ (reopened.properties.getDoubleValue ("uiScale", 0.0), 1.25);
    EXPECT_TRUE (reopened.properties.getBoolValue ("tooltips", true));   // absent: the default
}

// A control character can only be written as a reference no XML reader
// accepts: an entry holding one is left out, so the file still loads (found
// by the settings fuzzer, through a file whose bytes were no UTF-8).
TEST_F (AppSettingsTest, EntriesXmlCannotCarryAreLeftOutSoTheFileLoadsAgain)
{
    const juce::String bell = juce::String::charToString ((juce::juce_wchar) 7);
    {
        tlwk::AppSettings settings ("Quorvane");
        settings.setValue ("uiScale", 1.5);
        // A bell character in a key or in a value drops that whole entry. Tabs, carriage returns
        // and line feeds are kept, as the last key shows.
        settings.setValue ("odd" + bell + "key", "1");
        settings.setValue ("oddValue", "a" + bell + "b");
        settings.setValue ("tabs\tand\r\nline ends", "kept\t\r\n");
    }

    const auto values = onDisk().getAllProperties();
    EXPECT_EQ (values.getAllKeys(), juce::StringArray ("uiScale", "tabs\tand\r\nline ends"));
    EXPECT_EQ (values["uiScale"], "1.5");
}

TEST_F (AppSettingsTest, LoadingFollowsTheFileRules)
{
    struct Case
    {
        const char* name;
        std::string xml;
        juce::StringArray keys;
        juce::StringArray values;
    };

    // Each case lists the keys and values loading must give, in file order. A "Name" attribute
    // drops entry a, while "VAL" keeps b with an empty value. A repeated key keeps the place of
    // its first entry and its last value, so a and b come out with 3 and 2. Zero bytes after the
    // document are tolerated.
    const std::vector<Case> cases {
        { "lower-case tags", "<properties><value name=\"a\" val=\"1\"/></properties>", { "a" }, { "1" } },
        { "attribute names are exact", "<PROPERTIES><VALUE Name=\"a\" val=\"1\"/><VALUE name=\"b\" VAL=\"2\"/></PROPERTIES>", { "b" }, { "" } },
        { "repeated key: first place, last value",
          "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"2\"/><VALUE name=\"a\" val=\"3\"/></PROPERTIES>",
          { "a", "b" }, { "3", "2" } },
        { "keys are case-sensitive", "<PROPERTIES><VALUE name=\"k\" val=\"1\"/><VALUE name=\"K\" val=\"2\"/></PROPERTIES>", { "k", "K" }, { "1", "2" } },
        { "empty name and other tags ignored", "<PROPERTIES><VALUE name=\"\" val=\"1\"/><OTHER name=\"x\" val=\"1\"/></PROPERTIES>", {}, {} },
        { "other root", "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>", {}, {} },
        { "not XML", "garbage <<<", {}, {} },
        { "blank", "  \r\n", {}, {} },
        { "zero padding after the document", threeValues + std::string (3, '\0'), { "a", "b", "uiScale" }, { "1", "two", "1.25" } },
        // Hostile files: refused as malformed, at once.
        { "processing instruction inside the root", hostileFiles[0], {}, {} },
        { "unterminated character reference", hostileFiles[1], {}, {} },
        { "unterminated reference after an unclosed comment", hostileFiles[2], {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The sleep hook returns at once, so any pause the loader takes costs no time.
        platform::ScopedHooks noPauses ({ [] (int) {}, {} });
        writeSettingsFile (settingsFile(), c.xml);
        // A load that never returns fails the case after ten seconds instead of hanging the run.
        const testsupport::TimeLimit limit (std::chrono::seconds (10), "loading a settings file");
        auto loaded = tlwk::loadProperties (settingsFile());
        // Comparing both the key and the value arrays checks their order as well as their content.
        EXPECT_EQ (loaded.getAllProperties().getAllKeys(), c.keys);
        EXPECT_EQ (loaded.getAllProperties().getAllValues(), c.values);
    }
}

//==============================================================================
// The writer's gathering pause goes through the platform's sleep, so the
// test holds it open while ten changes arrive, however slow the machine: the
// ten must leave as one write, and that write must come after the pause.
TEST_F (AppSettingsTest, TenChangesWithinTheGatheringPauseGiveOneWrite)
{
    // events is appended from the writer thread and read from the test thread, so every access
    // holds eventsLock.
    std::mutex eventsLock;
    std::condition_variable opened;
    bool gateOpen = false;
    std::vector<juce::String> events;
    const auto path = settingsFile().getFullPathName();

    // Each pause is logged and then blocks until the gate opens, so the writer sits inside its
    // gathering pause while all ten changes are queued. Once gateOpen is set, later pauses return
    // at once.
    platform::ScopedHooks hooks ({ [&] (int ms) {
                                      std::unique_lock<std::mutex> lock (eventsLock);
                                      events.push_back ("pause " + juce::String (ms));
                                      opened.wait (lock, [&] { return gateOpen; });
                                  },
                                  [&] (platform::Call call, const juce::String& p) {
                                      // Logs each move onto the settings file as "write", under
                                      // the same lock, so it is ordered among the pauses.
                                      if (call == platform::Call::move && p == path)
                                      {
                                          const std::lock_guard<std::mutex> lock (eventsLock);
                                          events.push_back ("write");
                                      }
                                      return false;
                                  } });

    {
        tlwk::AppSettings settings ("Quorvane");

        for (int i = 0; i < 10; ++i)
            settings.setValue ("key" + juce::String (i), i);

        {
            const std::lock_guard<std::mutex> lock (eventsLock);
            // Set under the lock and notified after the lock is released, so a waiting pause
            // cannot miss the change.
            gateOpen = true;
        }
        opened.notify_all();

        // key9 is the last change, so its arrival means the batch has been written.
        ASSERT_TRUE (eventually ([&] { return valueOnDisk ("key9") == "9"; }));
        // Past one more idle wake of the writer: nothing else is written.
        std::this_thread::sleep_for (std::chrono::milliseconds (700));

        const std::lock_guard<std::mutex> lock (eventsLock);
        const auto firstWrite = std::find (events.begin(), events.end(), juce::String ("write"));
        ASSERT_NE (firstWrite, events.end());
        // The 30 ms pause must come before the first write, and all ten changes must leave in
        // exactly one write.
        EXPECT_NE (std::find (events.begin(), firstWrite, juce::String ("pause 30")), firstWrite)
            << "written without the gathering pause";
        EXPECT_EQ (std::count (events.begin(), events.end(), juce::String ("write")), 1);
    }

    const auto keys = onDisk().getAllProperties().getAllKeys();
    EXPECT_EQ (keys.size(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (valueOnDisk ("key" + juce::String (i)), juce::String (i));
}

TEST_F (AppSettingsTest, OnlyRealChangesAreQueued)
{
    // Seeded so that the store's memory starts with a=1 and b=two.
    writeSettingsFile (settingsFile(), threeValues);
    WriteCounter counter (settingsFile());
    // Opened after the counter is installed, so any write the store makes is counted.
    tlwk::AppSettings settings ("Quorvane");

    // Same as in memory: nothing to write at all.
    settings.setValue ("a", true);
    settings.setValue ("b", "two");
    // Long enough for a queued save to be written, so zero writes means none was queued.
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    EXPECT_EQ (counter.writes.load(), 0);

    // Changed and changed back: the file already holds "1", but memory held
    // something else in between, so a save is queued.
    settings.setValue ("a", false);
    // true is stored as "1", the text the file already holds, so the rewritten file equals
    // threeValues byte for byte.
    settings.setValue ("a", true);
    settings.setValue ("a", true);
    ASSERT_TRUE (eventually ([&] { return counter.writes.load() >= 1; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (700));
    // One save, or two when the writer happened to wake between the calls.
    EXPECT_GE (counter.writes.load(), 1);
    EXPECT_LE (counter.writes.load(), 2);
    EXPECT_EQ (testsupport::fileString (settingsFile()), threeValues);
}

TEST_F (AppSettingsTest, TwoStoresWithDifferentKeysBothReachTheFile)
{
    {
        tlwk::AppSettings first ("Quorvane");
        tlwk::AppSettings second ("Quorvane");
        // Both stores hold the same writer object, which carries both changes to one file.
        EXPECT_EQ (first.writer, second.writer);
        first.setValue ("uiScale", 1.5);
        second.setValue ("tooltips", false);
        ASSERT_TRUE (eventually ([&] { return valueOnDisk ("uiScale") == "1.5" && valueOnDisk ("tooltips") == "0"; }));

        // The other store's memory is not refreshed until it is opened again.
        EXPECT_FALSE (second.properties.containsKey ("uiScale"));
    }

    // Still on disk after both stores closed, so neither closing save dropped the other store's
    // key.
    EXPECT_EQ (valueOnDisk ("uiScale"), "1.5");
    EXPECT_EQ (valueOnDisk ("tooltips"), "0");
}

TEST_F (AppSettingsTest, OverlappingSavesOfTwoStoresLoseNothing)
{
    // The writer thread is held between reading the file and replacing it,
    // while the other store is closed and saves on this thread.
    tlwk::AppSettings background ("Quorvane");
    auto closing = std::make_unique<tlwk::AppSettings> ("Quorvane");
    // Taken before the hooks are installed, so the hook can tell the writer thread from this one.
    const auto writerThread = background.writer->getThreadId();
    juce::WaitableEvent writerInsideSave;

    platform::ScopedHooks hooks ({ {}, [&] (platform::Call call, const juce::String& path) {
                                      // Only the writer thread's temporary-file open is delayed.
                                      // It signals, then sleeps 150 ms while the closing store
                                      // saves on this thread.
                                      if (call == platform::Call::openForWrite && path.endsWith (".tmp")
                                          && juce::Thread::getCurrentThreadId() == writerThread)
                                      {
                                          writerInsideSave.signal();
                                          std::this_thread::sleep_for (std::chrono::milliseconds (150));
                                      }
                                      return false;
                                  } });

    background.setValue ("fromWriter", 1);
    // The closing save starts only once the writer is inside its own save, so the two saves
    // overlap.
    ASSERT_TRUE (writerInsideSave.wait (4000));
    closing->setValue ("fromClosing", 2);
    closing.reset();

    ASSERT_TRUE (eventually ([&] { return valueOnDisk ("fromWriter") == "1"; }));
    // Checked once the writer's key has appeared; both keys must be present, so neither save
    // overwrote the other's change.
    EXPECT_EQ (valueOnDisk ("fromClosing"), "2");
}

TEST_F (AppSettingsTest, ClosingWritesBeforeItReturns)
{
    auto settings = std::make_unique<tlwk::AppSettings> ("Quorvane");
    settings->setValue ("uiScale", 2.0);
    settings.reset();
    // Checked without waiting, since the save happens inside reset.
    EXPECT_EQ (valueOnDisk ("uiScale"), "2.0");
}

TEST_F (AppSettingsTest, DeletedFileIsRewrittenWithTheNextBatchOnly)
{
    writeSettingsFile (settingsFile(), threeValues);
    auto settings = std::make_unique<tlwk::AppSettings> ("Quorvane");
    // Deleted while the store is open, whose memory still holds a, b and uiScale.
    settingsFile().deleteFile();
    settings->setValue ("tooltips", true);
    settings.reset();
    // Only the new batch is written: the store writes its pending changes, not everything it holds
    // in memory.
    EXPECT_EQ (onDisk().getAllProperties().getAllKeys(), juce::StringArray ("tooltips"));
}

TEST_F (AppSettingsTest, WriterThreadLivesWhileAStoreDoes)
{
    // Observes the writer without keeping it alive.
    std::weak_ptr<tlwk::AppSettings::Writer> firstWriter;

    {
        tlwk::AppSettings one ("Quorvane");
        firstWriter = one.writer;
        EXPECT_TRUE (one.writer->isThreadRunning());
        EXPECT_EQ (one.writer->getThreadName(), "Tellwick settings writer");

        {
            tlwk::AppSettings two ("Quorvane");
            EXPECT_EQ (two.writer, one.writer);
        }

        // The inner store's closing leaves the writer alive, because the outer store still owns
        // it.
        EXPECT_FALSE (firstWriter.expired());
        EXPECT_TRUE (one.writer->isThreadRunning());
    }

    // Expired once the last store closed, so the writer is owned only by stores.
    EXPECT_TRUE (firstWriter.expired());

    // A store opened afterwards gets a running writer again, and its change still reaches the
    // disk.
    tlwk::AppSettings next ("Quorvane");
    EXPECT_TRUE (next.writer->isThreadRunning());
    next.setValue ("k", "v");
    EXPECT_TRUE (eventually ([&] { return valueOnDisk ("k") == "v"; }));
}

TEST_F (AppSettingsTest, LastStoreFlushesOnceMoreWhenItsOwnSavesFailed)
{
    auto settings = std::make_unique<tlwk::AppSettings> ("Quorvane");
    // Raw pointer taken before the store is reset, so the hook can ask whether the thread is still
    // running.
    const auto* writer = settings->writer.get();
    std::atomic<int> refused { 0 };

    {
        // Every temporary write fails while the writer thread runs; the
        // final flush, after the thread has stopped, goes through.
        platform::ScopedHooks hooks ({ [] (int) {}, [&] (platform::Call call, const juce::String& path) {
                                          // Refuses temporary-file writes only while the writer
                                          // thread runs, so the flush after it stops succeeds.
                                          if (call == platform::Call::openForWrite && path.endsWith (".tmp") && writer->isThreadRunning())
                                          {
                                              ++refused;
                                              return true;
                                          }
                                          return false;
                                      } });

        settings->setValue ("uiScale", 1.75);
        settings.reset();
    }

    EXPECT_GE (refused.load(), 12);   // the close's save and its one retry, six tries each
    // The change survived every refused try.
    EXPECT_EQ (valueOnDisk ("uiScale"), "1.75");
}

TEST_F (AppSettingsTest, FailedWriteIsRetriedOnALaterWake)
{
    std::atomic<int> refused { 0 };
    platform::ScopedHooks hooks ({ {}, [&] (platform::Call call, const juce::String& path) {
                                      // refused++ compares the old count: the first six calls see
                                      // 0 to 5 and are refused, and the seventh sees 6 and goes
                                      // ahead.
                                      return call == platform::Call::openForWrite && path.endsWith (".tmp") && refused++ < 6;
                                  } });

    tlwk::AppSettings settings ("Quorvane");
    settings.setValue ("tooltips", true);
    ASSERT_TRUE (eventually ([&] { return valueOnDisk ("tooltips") == "1"; }));
    // Seven or more opens means the six refused ones plus at least one that succeeded on a later
    // wake.
    EXPECT_GE (refused.load(), 7);
}

//==============================================================================
// saveState itself, on a bare State.
TEST_F (AppSettingsTest, FailedWritePutsTheBatchBackUnlessANewerValueArrived)
{
    writeSettingsFile (settingsFile(), threeValues);
    // A bare State for the file, with no writer thread, so each saveState call below runs on this
    // thread.
    tlwk::AppSettings::State state (settingsFile());
    state.pending.set ("a", "0");
    state.pending.set ("c", "new");

    {
        // While the write fails, a newer "a" arrives.
        platform::ScopedHooks hooks ({ [] (int) {}, [&] (platform::Call call, const juce::String& path) {
                                          if (call == platform::Call::openForWrite && path.endsWith (".tmp"))
                                          {
                                              // The hook takes pendingLock, so saveState must not
                                              // hold that lock while it opens the temporary file,
                                              // or this std::mutex would deadlock.
                                              const std::lock_guard<std::mutex> g (state.pendingLock);
                                              state.pending.set ("a", "newer");
                                              return true;
                                          }
                                          return false;
                                      } });
        EXPECT_FALSE (tlwk::saveState (state));
    }

    // The refused save left the file byte for byte as it was seeded.
    EXPECT_EQ (testsupport::fileString (settingsFile()), threeValues);
    // The failed batch's a=0 did not replace the newer value that arrived during the save. c,
    // which had no newer value, was put back.
    EXPECT_EQ (state.pending["a"], "newer");
    EXPECT_EQ (state.pending["c"], "new");

    EXPECT_TRUE (tlwk::saveState (state));
    // A successful save empties pending.
    EXPECT_EQ (state.pending.size(), 0);
    const auto values = onDisk().getAllProperties();
    // a keeps its place in the file with its new value, and c is appended after the existing keys.
    EXPECT_EQ (values.getAllKeys(), juce::StringArray ("a", "b", "uiScale", "c"));
    EXPECT_EQ (values["a"], "newer");
    EXPECT_EQ (values["c"], "new");
}

TEST_F (AppSettingsTest, FileThatCannotBeReadIsNeverOverwrittenWithAnEmptyMerge)
{
    writeSettingsFile (settingsFile(), threeValues);
    tlwk::AppSettings::State state (settingsFile());
    state.pending.set ("tooltips", "1");

    {
        // Held by another process for the whole save.
        platform::ScopedHooks hooks ({ [] (int) {}, [&] (platform::Call call, const juce::String& path) {
                                          // Refuses every read of the settings file, as if another
                                          // process held it.
                                          return call == platform::Call::openForRead && path == settingsFile().getFullPathName();
                                      } });
        // Without the file's current content, the merge would hold only tooltips, so the save is
        // refused rather than overwriting the file.
        EXPECT_FALSE (tlwk::saveState (state));
        EXPECT_FALSE (tlwk::saveState (state));
    }

    EXPECT_EQ (testsupport::fileString (settingsFile()), threeValues);
    // The batch stays pending for the next try.
    EXPECT_EQ (state.pending["tooltips"], "1");

    // Released again: the batch is merged into everything the file held.
    EXPECT_TRUE (tlwk::saveState (state));
    // tooltips is appended after the three keys the file already held.
    EXPECT_EQ (onDisk().getAllProperties().getAllKeys(), juce::StringArray ("a", "b", "uiScale", "tooltips"));
}

TEST_F (AppSettingsTest, FileThatStaysUnparseableIsMovedAsideAndReplaced)
{
    // Empty, blank, cut short, a different root, binary bytes, and the hostile files.
    const std::vector<std::string> damaged { "", "   \r\n", "<PROPERTIES><VALUE name=", "<OTHER/>", "\x01\x02\xff\xfe garbage",
                                             hostileFiles[0], hostileFiles[1], hostileFiles[2] };

    for (const auto& bytes : damaged)
    {
        SCOPED_TRACE (bytes);
        platform::ScopedHooks noPauses ({ [] (int) {}, {} });
        const testsupport::TimeLimit limit (std::chrono::seconds (10), "saving over a damaged settings file");
        // Removes the folder, including the moved-aside copy left by the previous case.
        settingsFile().getParentDirectory().deleteRecursively();
        writeSettingsFile (settingsFile(), bytes);
        tlwk::AppSettings::State state (settingsFile());

        // The first two saves are refused and leave the damaged bytes in place; uiScale is set
        // again before each one.
        for (int wake = 0; wake < 2; ++wake)
        {
            state.pending.set ("uiScale", "1.5");
            EXPECT_FALSE (tlwk::saveState (state));
            EXPECT_EQ (testsupport::fileString (settingsFile()), bytes);
        }

        // The third save replaces the file with only the batch and keeps the old bytes beside it.
        EXPECT_TRUE (tlwk::saveState (state));
        EXPECT_EQ (onDisk().getAllProperties().getAllKeys(), juce::StringArray ("uiScale"));
        const auto aside = settingsFile().getSiblingFile ("Quorvane.settings.unreadable");
        EXPECT_EQ (testsupport::fileString (aside), bytes);
    }
}

TEST_F (AppSettingsTest, MissingFileIsCreatedWithTheBatch)
{
    tlwk::AppSettings::State state (settingsFile());
    // Only the folder is created here; the file is not, so the save starts from no file.
    settingsFile().getParentDirectory().createDirectory();
    state.pending.set ("tooltips", "0");
    EXPECT_TRUE (tlwk::saveState (state));
    EXPECT_EQ (valueOnDisk ("tooltips"), "0");
    EXPECT_TRUE (tlwk::saveState (state));   // nothing left to write
}
