/*
 * Tests how the processor saves, names, lists and loads preset files in the current XML format and
 * in an older sealed hex format, and how it refuses malformed or hostile files. The PresetFiles
 * fixture builds its members in declaration order: a JUCE initialiser, a temporary folder, an
 * override of TLWK_TEST_DATA_DIR pointing at it, then the processor, so the processor is built
 * once the override is in place. Helpers seal plain text into the older format with libsodium
 * secretbox, write raw bytes into the preset folder, and snapshot every parameter plus the preset
 * name. Refusal tests compare snapshots taken before and after a failed load to show that nothing
 * changed.
 */
#include <gtest/gtest.h>

#include "LegacyPreset.h"
#include "QuorvaneProcessor.h"
#include "TempFolder.h"
#include "TimeLimit.h"
#include "platform/Platform.h"

#include <chrono>
#include <map>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempFolder;

namespace
{
// Secrets for fixtures sealed by the tests themselves.
const auto testSecrets = LegacyPresetSecrets::fromHex (
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7");

// The older format's file text: the hex digits of the sealed box, tag first.
std::string seal (const std::string& plain, const LegacyPresetSecrets& secrets = testSecrets)
{
    // sodium_init returns 0 on first success and 1 when already initialised, so checking for at
    // least 0 lets every call to seal pass while still catching the -1 failure.
    EXPECT_GE (sodium_init(), 0);
    // The box is the plain text plus the authentication tag (16 bytes in libsodium), and
    // secretbox_easy puts the tag first. Sealing "x" gives 17 bytes, which is 34 hex digits, as
    // HexRules checks.
    std::vector<unsigned char> box (plain.size() + crypto_secretbox_MACBYTES);
    // The box is built with the secrets passed in, testSecrets by default, so decryptPresetText
    // and loadPresetFile can only open it when they are given the same secrets.
    crypto_secretbox_easy (box.data(), reinterpret_cast<const unsigned char*> (plain.data()), plain.size(),
                           secrets.nonce.data(), secrets.key.data());
    static const char* digits = "0123456789abcdef";
    std::string hex;

    // Each byte becomes two lower-case digits, high nibble first, so byte 0xA7 is written as "a7"
    // and the text is always twice the box length.
    for (auto b : box)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }

    return hex;
}

// Sets an environment variable for the lifetime of the object and then puts back the earlier
// value, or removes the variable if it had none. Nested instances, as in
// FolderComesFromTheTestVariableOnlyWhenAbsolute, undo their changes in reverse order.
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const juce::String& value) : key (name)
    {
        // The old value is copied into a std::string before setenv runs, because a later setenv
        // may overwrite the string that getenv returned.
        if (const char* old = std::getenv (name))
        {
            previous = old;
            hadPrevious = true;
        }

        ::setenv (name, value.toRawUTF8(), 1);
    }

    // Restores by the stored name and value, so the variable is back to its earlier state whatever
    // the test set in between.
    ~ScopedEnv()
    {
        if (hadPrevious)
            ::setenv (key.c_str(), previous.c_str(), 1);
        else
            ::unsetenv (key.c_str());
    }

private:
    // The key is kept so the destructor can restore the same variable, and previous holds a copy
    // of its old value.
    std::string key, previous;
    // Keeps "was unset" apart from "was set to an empty string", so the destructor knows whether
    // to unset or restore.
    bool hadPrevious = false;
};

// Members are built top to bottom and destroyed in reverse. The processor therefore comes after
// the data-directory override and goes away before the temporary folder and the JUCE initialiser
// do.
class PresetFiles : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI init;
    TempFolder data;
    // Points the processor's data directory at the temporary folder, so every preset these tests
    // save, list or load stays inside it.
    ScopedEnv dataDir { "TLWK_TEST_DATA_DIR", data.get().getFullPathName() };
    QuorvaneProcessor proc;

    // The folder the processor is expected to use: "Quorvane Presets" directly under the temporary
    // data directory.
    juce::File folder() const { return data / "Quorvane Presets"; }

    // Stops a test before it can touch files anywhere else if the processor did not take up the
    // override.
    void SetUp() override { ASSERT_EQ (QuorvaneProcessor::getPresetFolder(), folder()); }

    // Reads the parameter's raw atomic value, which is in its own units (decibels for the gains),
    // not the normalised 0..1 value.
    float plain (const juce::String& id) { return proc.apvts.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float v)
    {
        auto* p = proc.apvts.getParameter (id);
        // Converts a real value to the parameter's normalised range before setting it. For
        // example, InputGain -7.25 becomes the 0..1 position that the parameter maps back to
        // -7.25.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Every parameter (Bypass included) and the preset name.
    std::map<juce::String, juce::String> snapshot()
    {
        // Values are taken normalised and printed with nine decimals, so even a tiny change after
        // a refused load makes two snapshots differ. Parameters that are not RangedAudioParameter
        // are left out.
        std::map<juce::String, juce::String> s;

        for (auto* p : proc.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                s[ranged->paramID] = juce::String (ranged->getValue(), 9);

        s["<name>"] = proc.getCurrentPresetName();
        return s;
    }

    // Creates the parent folder first, so paths such as "sub/inner.tlwkqp" can be written, and
    // returns the file so tests can load it back.
    juce::File write (const juce::String& name, const std::string& bytes)
    {
        const auto f = folder().getChildFile (name);
        f.getParentDirectory().createDirectory();
        testsupport::writeBytes (f, bytes);
        return f;
    }

    // Every parameter but Bypass set away from its default.
    void setNonDefaults()
    {
        // Each value differs from the defaults shown in DefaultSaveIsByteExact. For example,
        // AutoGainComp goes from 1 to 0, Oversampling from 3 to 1 and ClipKnee from 50 to 17, so a
        // load that skips a parameter shows up.
        setPlain ("AutoGainComp", 0);
        setPlain ("Link", 1);
        setPlain ("InputGain", -7.25f);
        setPlain ("OutputGain", 3.5f);
        setPlain ("quorvane", 42);
        setPlain ("Oversampling", 1);
        setPlain ("Clip", 1);
        setPlain ("ClipMode", 2);
        setPlain ("ClipKnee", 17);
    }
};

// The nine parameters other than Bypass, in the order the default save writes them, used by the
// round-trip and lock tests.
const char* const nineIds[] = { "AutoGainComp", "Link", "InputGain", "OutputGain", "quorvane",
                                "Oversampling", "Clip", "ClipMode", "ClipKnee" };
} // namespace

//==============================================================================
TEST_F (PresetFiles, DefaultSaveIsByteExact)
{
    // Default text format: header, empty line, CR LF, attributes wrapped once
    // the attribute text on a line passes 60 characters, continued under the
    // first attribute (indent 2 + "<Params" = 9 spaces, then " name=").
    ASSERT_TRUE (proc.savePresetFile (folder().getChildFile ("Init.tlwkqp")));
    // The whole file is compared, so attribute order, number formatting such as "1.0", line
    // endings and the wrap after OutputGain must all match exactly.
    EXPECT_EQ (testsupport::fileString (folder().getChildFile ("Init.tlwkqp")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<QuorvanePreset version=\"2\">\r\n"
               "  <Params AutoGainComp=\"1.0\" Link=\"0.0\" InputGain=\"0.0\" OutputGain=\"0.0\"\r\n"
               "          quorvane=\"0.0\" Oversampling=\"3.0\" Clip=\"0.0\" ClipMode=\"0.0\" ClipKnee=\"50.0\"/>\r\n"
               "</QuorvanePreset>\r\n");
    // A successful save renames the current preset after the file name without its extension.
    EXPECT_EQ (proc.getCurrentPresetName(), "Init");
}

TEST_F (PresetFiles, SaveNamesTheFileAndThePresetByTheRule)
{
    // chosen is what the user picked, written is the file actually saved, and name is the
    // resulting preset name.
    struct Case { const char* chosen; const char* written; const char* name; };
    // Any extension, known or unknown, is replaced by .tlwkqp, and a name without one gets it
    // added. For example, "My.Preset" becomes "My.tlwkqp" with the preset name "My".
    const Case cases[] = {
        { "x.txt", "x.tlwkqp", "x" },
        { "My.Preset", "My.tlwkqp", "My" },
        { "Plain", "Plain.tlwkqp", "Plain" },
        { "Old.tlwkp", "Old.tlwkqp", "Old" },
        { "Warm Bus.tlwkqp", "Warm Bus.tlwkqp", "Warm Bus" },
    };

    // One processor saves every case in turn. The written names are all different, so the
    // overwrite rule never blocks a later case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto chosen = folder().getChildFile (c.chosen);
        // presetSaveTarget gives the final path without writing anything, and savePresetFile must
        // write to that same path.
        EXPECT_EQ (QuorvaneProcessor::presetSaveTarget (chosen), folder().getChildFile (c.written));
        ASSERT_TRUE (proc.savePresetFile (chosen));
        EXPECT_TRUE (folder().getChildFile (c.written).existsAsFile());
        EXPECT_EQ (proc.getCurrentPresetName(), c.name);
    }

    // The names as chosen are never created; only the rewritten names are.
    EXPECT_FALSE (folder().getChildFile ("x.txt").exists());
    EXPECT_FALSE (folder().getChildFile ("My.Preset").exists());
}

TEST_F (PresetFiles, SaveNeverReplacesAnotherFileWithoutConsent)
{
    // A file already sits at the path that "My.Preset" turns into.
    const auto existing = write ("My.tlwkqp", "the user's own preset");
    proc.setPresetNameInState ("Before");

    // "My.Preset" becomes "My.tlwkqp", which the user never chose.
    EXPECT_FALSE (proc.savePresetFile (folder().getChildFile ("My.Preset")));
    // The refused save leaves both the file's bytes and the preset name untouched.
    EXPECT_EQ (testsupport::fileString (existing), "the user's own preset");
    EXPECT_EQ (proc.getCurrentPresetName(), "Before");

    // Once the user confirmed replacing that file, it is written.
    EXPECT_TRUE (proc.savePresetFile (folder().getChildFile ("My.Preset"), QuorvaneProcessor::PresetOverwrite::confirmed));
    // With PresetOverwrite::confirmed the derived file is replaced, and the name follows it.
    EXPECT_NE (testsupport::fileString (existing), "the user's own preset");
    EXPECT_EQ (proc.getCurrentPresetName(), "My");

    // Choosing the file itself is consent to replace it.
    write ("Mine.tlwkqp", "old");
    // The chosen path already ends in .tlwkqp, so the target equals the chosen file and no
    // confirmation is needed.
    EXPECT_TRUE (proc.savePresetFile (folder().getChildFile ("Mine.tlwkqp")));
    EXPECT_NE (testsupport::fileString (folder().getChildFile ("Mine.tlwkqp")), "old");
}

TEST_F (PresetFiles, SaveIntoAMissingFolderFails)
{
    proc.setPresetNameInState ("Before");
    // The save does not create a missing parent folder, and the failure keeps the earlier name.
    EXPECT_FALSE (proc.savePresetFile (data.get().getChildFile ("no such folder/x.tlwkqp")));
    EXPECT_EQ (proc.getCurrentPresetName(), "Before");
}

//==============================================================================
TEST_F (PresetFiles, SaveThenLoadRoundTripsEveryValueWhenBothLocksAreOn)
{
    // Values are read back after setting because storing them can round them. The round trip must
    // reproduce exactly these stored values, not the literals.
    setNonDefaults();
    std::map<juce::String, float> saved;

    for (auto* id : nineIds)
        saved[id] = plain (id);

    const auto file = folder().getChildFile ("All.tlwkqp");
    ASSERT_TRUE (proc.savePresetFile (file));

    QuorvaneProcessor fresh;
    // The lock function says true for every id. This is what lets Oversampling and AutoGainComp
    // load, since without a lock function they keep the live values, as the next test shows.
    fresh.isLockedForPresets = [] (const juce::String&) { return true; };
    // This reads the file written by proc, so it checks the saved text against a processor with
    // only default values.
    ASSERT_TRUE (fresh.loadPresetFile (file));

    for (auto* id : nineIds)
        EXPECT_EQ (fresh.apvts.getRawParameterValue (id)->load(), saved[id]) << id;

    EXPECT_EQ (fresh.getCurrentPresetName(), "All");
}

TEST_F (PresetFiles, WithoutLocksOversamplingAndGainMatchStayAsTheyAre)
{
    setNonDefaults();
    const auto file = folder().getChildFile ("All.tlwkqp");
    ASSERT_TRUE (proc.savePresetFile (file));

    QuorvaneProcessor fresh;   // no editor: no lock function
    ASSERT_TRUE (fresh.loadPresetFile (file));

    for (auto* id : nineIds)
    {
        // Oversampling and AutoGainComp keep the fresh processor's defaults, 3 and 1, while the
        // other seven take their saved values.
        const auto expected = (juce::String (id) == "Oversampling") ? 3.0f
                            : (juce::String (id) == "AutoGainComp") ? 1.0f
                                                                    : plain (id);
        EXPECT_EQ (fresh.apvts.getRawParameterValue (id)->load(), expected) << id;
    }
}

TEST_F (PresetFiles, LockRuleInBothFormats)
{
    // A preset of each format that sets both locked ids away from the live
    // values, plus the amount. The older one names each locked id twice.
    const auto current = write ("cur.tlwkqp",
                                "<QuorvanePreset version=\"2\"><Params AutoGainComp=\"0\" Oversampling=\"1\" quorvane=\"60\"/></QuorvanePreset>");
    // The older preset names each locked id twice, and the expected values show that the last
    // element wins: AutoGainComp goes 1 then 0, and ends at 0 when applied.
    const auto older = write ("old.tlwkp",
                              seal ("<PRESET><PARAM id=\"AutoGainComp\" value=\"1\"/><PARAM id=\"AutoGainComp\" value=\"0\"/>"
                                    "<PARAM id=\"Oversampling\" value=\"2\"/><PARAM id=\"Oversampling\" value=\"1\"/>"
                                    "<PARAM id=\"quorvane\" value=\"60\"/></PRESET>"));

    // none means no lock function at all, on means true only for lockedId, and off means a
    // function that always says false.
    enum class Lock { none, on, off };

    struct Case { Lock lock; const char* lockedId; };
    const Case cases[] = {
        { Lock::none, "" },
        { Lock::on, "Oversampling" },   // true for Oversampling only
        { Lock::on, "AutoGainComp" },   // true for AutoGainComp only
        { Lock::off, "" },              // false for everything
    };

    for (const auto& c : cases)
    {
        for (const bool olderFormat : { false, true })
        {
            SCOPED_TRACE (juce::String ((int) c.lock) + " " + c.lockedId + (olderFormat ? " older" : " current"));
            QuorvaneProcessor p;
            std::map<juce::String, int> asked;

            // The lambda counts how often each id is asked about, so the test can check when the
            // lock function is consulted as well as what it decides.
            if (c.lock != Lock::none)
                p.isLockedForPresets = [&asked, &c] (const juce::String& id) {
                    ++asked[id];
                    return c.lock == Lock::on && id == c.lockedId;
                };

            // The secrets are passed in so the sealed older file can be opened. The current-format
            // file does not need them.
            ASSERT_TRUE (p.loadPresetFile (olderFormat ? older : current, testSecrets));
            const auto value = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };

            // Each locked id takes the preset's value only when the function says true for that
            // id. Otherwise it keeps the live default, 3 for Oversampling and 1 for AutoGainComp.
            const bool oversamplingApplies = c.lock == Lock::on && juce::String (c.lockedId) == "Oversampling";
            const bool gainMatchApplies = c.lock == Lock::on && juce::String (c.lockedId) == "AutoGainComp";
            EXPECT_EQ (value ("Oversampling"), oversamplingApplies ? 1.0f : 3.0f);
            EXPECT_EQ (value ("AutoGainComp"), gainMatchApplies ? 0.0f : 1.0f);
            // quorvane is not a locked id, so it loads as 60 in every case.
            EXPECT_EQ (value ("quorvane"), 60.0f);

            // Once per id for the current format, once per element for the older one.
            const int expectedAsks = c.lock == Lock::none ? 0 : (olderFormat ? 2 : 1);
            EXPECT_EQ (asked["Oversampling"], expectedAsks);
            EXPECT_EQ (asked["AutoGainComp"], expectedAsks);
            // The lock function is only asked about the two locked ids, never about ordinary
            // parameters.
            EXPECT_EQ (asked.count ("quorvane"), 0u);
        }
    }
}

TEST_F (PresetFiles, CurrentFormatAcceptanceAndRejection)
{
    // loads is whether loadPresetFile should succeed, and name is the preset name expected after a
    // success.
    struct Case { const char* file; std::string bytes; bool loads; const char* name; };
    const Case cases[] = {
        { "plain.tlwkqp", "<PRESET><PARAM id=\"quorvane\" value=\"10\"/></PRESET>", false, "" },   // readable older root: refused
        { "other.tlwkqp", "<quorvanepreset><Params quorvane=\"10\"/></quorvanepreset>", false, "" }, // root is case-sensitive
        { "empty.tlwkqp", "", false, "" },
        { "blank.tlwkqp", " \r\n ", false, "" },
        { "noparams.tlwkqp", "<QuorvanePreset version=\"2\"/>", true, "noparams" },
        { ".tlwkqp", "<QuorvanePreset><Params quorvane=\"10\"/></QuorvanePreset>", true, ".tlwkqp" },
        { "text.tlwkqp", "<QuorvanePreset><Params quorvane=\"abc\" InputGain=\"100\" Unknown=\"3\"/></QuorvanePreset>", true, "text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        QuorvaneProcessor p;
        // Each case starts from a changed value and the name "Before", so a load that wrongly
        // applies or renames anything can be seen.
        p.apvts.getParameter ("quorvane")->setValueNotifyingHost (0.25f);
        p.setPresetNameInState ("Before");
        const auto file = write (c.file, c.bytes);

        EXPECT_EQ (p.loadPresetFile (file, testSecrets), c.loads);
        // A refused file keeps "Before". A file named only ".tlwkqp" keeps that whole text as the
        // preset name.
        EXPECT_EQ (p.getCurrentPresetName(), c.loads ? juce::String (c.name) : juce::String ("Before"));
    }

    QuorvaneProcessor p;
    // A file that does not exist is refused, and the processor keeps its initial name, "Default".
    EXPECT_FALSE (p.loadPresetFile (folder().getChildFile ("missing.tlwkqp")));
    EXPECT_EQ (p.getCurrentPresetName(), "Default");

    // Text that is no number applies 0; a gain past the range ends at its top.
    ASSERT_TRUE (p.loadPresetFile (folder().getChildFile ("text.tlwkqp")));
    // The "abc" value loads as 0, and the unknown attribute is ignored without refusing the file.
    EXPECT_EQ (p.apvts.getRawParameterValue ("quorvane")->load(), 0.0f);
    // InputGain="100" is clamped to the range end, not refused.
    EXPECT_EQ (p.apvts.getRawParameterValue ("InputGain")->load(),
               p.apvts.getParameterRange ("InputGain").end);
}

//==============================================================================
TEST_F (PresetFiles, ListingMatchesIgnoringCaseAndSortsByUpperCasePath)
{
    // The names mix the two extensions in any letter case, plus near-misses (.txt, .tlwkqp.bak, a
    // bare "tlwkqp") that must be left out.
    for (auto* name : { "Beta.tlwkqp", "alpha.tlwkp", "Gamma.TLWKQP", "_a.tlwkqp", "Zeta.tlwkqp", ".tlwkqp",
                        "Mixed.TlWkP", "notes.txt", "Beta.tlwkqp.bak", "tlwkqp" })
        write (name, "x");

    // A preset inside a subfolder, and a folder whose own name ends in .tlwkqp, check that the
    // listing is not recursive and holds only files.
    write ("sub/inner.tlwkqp", "x");
    folder().getChildFile ("folder.tlwkqp").createDirectory();

    juce::StringArray names;

    for (const auto& f : QuorvaneProcessor::getPresetFiles())
    {
        // Every listed file sits directly in the preset folder.
        EXPECT_EQ (f.getParentDirectory(), folder());
        names.add (f.getFileName());
    }

    // Upper-cased, '.' (0x2E) sorts before letters and '_' (0x5F) after them.
    EXPECT_EQ (names, juce::StringArray (".tlwkqp", "alpha.tlwkp", "Beta.tlwkqp", "Gamma.TLWKQP", "Mixed.TlWkP",
                                         "Zeta.tlwkqp", "_a.tlwkqp"));
}

TEST_F (PresetFiles, FolderComesFromTheTestVariableOnlyWhenAbsolute)
{
    // The fixture's absolute override is used, and the folder under it exists.
    EXPECT_EQ (QuorvaneProcessor::getPresetFolder(), folder());
    EXPECT_TRUE (folder().isDirectory());

    // Only the presets folder itself is created under the variable's path.
    {
        ScopedEnv missingParent ("TLWK_TEST_DATA_DIR", (data / "a/b").getFullPathName());
        const auto f = QuorvaneProcessor::getPresetFolder();
        // The path is still built from the variable, but its parent "a/b" does not exist, so
        // nothing is created and the listing is empty.
        EXPECT_EQ (f, (data / "a/b").getChildFile ("Quorvane Presets"));
        EXPECT_FALSE ((data / "a").exists());
        EXPECT_TRUE (QuorvaneProcessor::getPresetFiles().isEmpty());
    }

    // A temporary home folder, so the Documents fallback is created there and not in a real home
    // directory.
    TempFolder home;
    testsupport::ScopedHome scopedHome (home.get());
    const auto documentsPresets = (home / "Documents").getChildFile ("Quorvane Presets");

    // A relative path, a "~" path and an empty value all count as not absolute and fall back to
    // Documents/Quorvane Presets, which is then created.
    for (auto* value : { "relative/dir", "~/x", "" })
    {
        SCOPED_TRACE (value);
        ScopedEnv notAbsolute ("TLWK_TEST_DATA_DIR", value);
        EXPECT_EQ (QuorvaneProcessor::getPresetFolder(), documentsPresets);
        EXPECT_TRUE (documentsPresets.isDirectory());
    }

    // The relative value was never resolved against the working directory, so no "relative" folder
    // appears there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

//==============================================================================
TEST (OlderPresetText, HexRules)
{
    // "<PRESET/>" is 9 bytes, so its box is 25 bytes, which is 50 hex digits.
    const auto box = seal ("<PRESET/>");
    const auto oneByte = seal ("x");   // the shortest box: 34 digits
    ASSERT_EQ (oneByte.size(), 34u);

    std::string split;

    for (size_t i = 0; i < box.size(); ++i)
        split += (i % 16 == 0 ? "\r\n\t " : "") + std::string (1, box[i]);

    std::string upper = box;
    for (auto& ch : upper)
        ch = (char) std::toupper ((unsigned char) ch);

    std::string flipped = box;
    // Changing digit 40 changes one byte of the box, so authentication fails.
    flipped[40] = flipped[40] == '0' ? '1' : '0';

    struct Case { const char* name; std::string text; const char* expected; };
    // An empty expected result stands for refusal, since decryptPresetText returns "" when it
    // cannot open the text. 32 digits is a tag with no plain text, 33 and 35 are odd counts, and a
    // "0x" prefix or a comma is a character that is not a hex digit.
    const Case cases[] = {
        { "unbroken", box, "<PRESET/>" },
        { "split over lines and tabs", "  \n" + split + "\n\t ", "<PRESET/>" },
        { "upper-case digits", upper, "<PRESET/>" },
        { "34 digits", oneByte, "x" },
        { "32 digits", box.substr (0, 32), "" },
        { "33 digits", box.substr (0, 33), "" },
        { "35 digits", oneByte + "0", "" },
        { "flipped byte", flipped, "" },
        { "hex prefix", "0x" + box, "" },
        { "comma", box.substr (0, 20) + "," + box.substr (20), "" },
        { "empty", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case goes straight to decryptPresetText, without file handling, so only the hex and
        // authentication rules are tested.
        EXPECT_EQ (decryptPresetText (juce::String (c.text), testSecrets), juce::String (c.expected));
    }

    // Other secrets, and no secrets at all (this build's default), open nothing.
    const auto other = LegacyPresetSecrets::fromHex (juce::String::repeatedString ("1", 64), juce::String::repeatedString ("2", 48));
    ASSERT_TRUE (other.valid);
    EXPECT_EQ (decryptPresetText (juce::String (box), other), "");
    // Default-built secrets are not valid and open nothing.
    EXPECT_EQ (decryptPresetText (juce::String (box), LegacyPresetSecrets {}), "");
    EXPECT_FALSE (LegacyPresetSecrets::fromHex ("", "").valid);
    EXPECT_FALSE (LegacyPresetSecrets::fromHex (juce::String::repeatedString ("1", 62), juce::String::repeatedString ("2", 48)).valid);
    // Too few digits, or a character that is not hex, makes fromHex report not valid.
    EXPECT_FALSE (LegacyPresetSecrets::fromHex (juce::String::repeatedString ("g", 64), juce::String::repeatedString ("2", 48)).valid);
}

TEST_F (PresetFiles, OlderFormatReadsAsTheRulesSay)
{
    struct Case
    {
        const char* name;
        std::string plainText;
        // Only the listed ids are checked. Other parameters may differ without failing a case.
        std::map<juce::String, float> expected;   // values after the load
    };

    // Root and tag names are read in any letter case, but attribute names are case-sensitive, so
    // "ID" is not read and quorvane stays at its default, 0. In both Compensation spellings, Link
    // ends opposite to its stored value. A PARAM with no value, or a value that is not a number,
    // applies 0.
    const Case cases[] = {
        { "lower-case root and tags", "<preset><param id=\"quorvane\" value=\"30\"/></preset>", { { "quorvane", 30.0f } } },
        { "ID in capitals is missing", "<PRESET><PARAM ID=\"quorvane\" value=\"30\"/><PARAM id=\"ClipKnee\" value=\"20\"/></PRESET>",
          { { "quorvane", 0.0f }, { "ClipKnee", 20.0f } } },
        { "Compensation True", "<PRESET Compensation=\"True\"><PARAM id=\"Link\" value=\"0\"/></PRESET>", { { "Link", 1.0f } } },
        { "Compensation true", "<PRESET Compensation=\"true\"><PARAM id=\"Link\" value=\"1\"/></PRESET>", { { "Link", 0.0f } } },
        { "Bypass ignored", "<PRESET><PARAM id=\"Bypass\" value=\"1\"/></PRESET>", { { "Bypass", 0.0f } } },
        { "value missing or no number", "<PRESET><PARAM id=\"InputGain\"/><PARAM id=\"ClipKnee\" value=\"abc\"/></PRESET>",
          { { "InputGain", 0.0f }, { "ClipKnee", 0.0f } } },
        { "unknown ids and elements", "<PRESET><PARAM id=\"Nope\" value=\"1\"/><OTHER id=\"quorvane\" value=\"9\"/></PRESET>",
          { { "quorvane", 0.0f } } },
        { "no usable PARAM", "<PRESET/>", { { "InputGain", 5.0f } } },
        // A decimal exponent beyond any int: infinity, so the top of the range,
        // as in a current preset (never a wrapped-around exponent).
        { "huge exponents", "<PRESET><PARAM id=\"InputGain\" value=\"1e4294967297\"/>"
                            "<PARAM id=\"OutputGain\" value=\"-1e4294967297\"/></PRESET>",
          { { "InputGain", 42.0f }, { "OutputGain", -42.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuorvaneProcessor p;
        // InputGain starts at 5, so the "no usable PARAM" case can show that a preset without
        // PARAMs leaves parameters alone.
        p.apvts.getParameter ("InputGain")->setValueNotifyingHost (p.apvts.getParameter ("InputGain")->convertTo0to1 (5.0f));
        // Each case rewrites the same file, so the expected name is always its stem, "Old Name".
        const auto file = write ("Old Name.tlwkp", seal (c.plainText));

        ASSERT_TRUE (p.loadPresetFile (file, testSecrets));
        EXPECT_EQ (p.getCurrentPresetName(), "Old Name");

        for (const auto& [id, v] : c.expected)
            EXPECT_EQ (p.apvts.getRawParameterValue (id)->load(), v) << id;
    }
}

// Preset text saved by another editor or writer: as UTF-16, a character
// beyond the Basic Multilingual Plane in a comment does not stop either
// format from loading, in either byte order; a lone surrogate in its place is
// malformed text, which is refused and changes nothing. A C terminator after
// the document, on the file or on the sealed plain text, is no part of it.
TEST_F (PresetFiles, TextFromOtherWritersLoadsWithAnyCharacter)
{
    const std::u16string current = u"<QuorvanePreset version=\"2\"><!-- smile \U0001F600 --><Params quorvane=\"10\"/></QuorvanePreset>";
    const std::u16string older = u"<PRESET><!-- smile \U0001F600 --><PARAM id=\"quorvane\" value=\"10\"/></PRESET>";
    // Keeps the high surrogate of the emoji but swaps its low half for 'x', leaving a lone
    // surrogate that is not valid UTF-16.
    const auto loneSurrogate = [] (std::u16string text)
    {
        const auto at = text.find (u"\U0001F600");
        text[at] = 0xd83d;
        text[at + 1] = u'x';
        return text;
    };
    // utf16FileBytes' second argument picks big-endian, matching the LE and BE case names.
    struct Case { const char* file; std::string bytes; bool loads; };
    const Case cases[] = {
        { "LE.tlwkqp", testsupport::utf16FileBytes (current, false), true },
        { "BE.tlwkqp", testsupport::utf16FileBytes (current, true), true },
        { "Sealed LE.tlwkp", seal (testsupport::utf16FileBytes (older, false)), true },
        { "Lone LE.tlwkqp", testsupport::utf16FileBytes (loneSurrogate (current), false), false },
        { "Lone BE.tlwkqp", testsupport::utf16FileBytes (loneSurrogate (current), true), false },
        { "Sealed lone LE.tlwkp", seal (testsupport::utf16FileBytes (loneSurrogate (older), false)), false },
        { "Terminated.tlwkqp", std::string ("<QuorvanePreset><Params quorvane=\"10\"/></QuorvanePreset>") + '\0', true },
        { "Sealed terminated.tlwkp", seal (std::string ("<PRESET><PARAM id=\"quorvane\" value=\"10\"/></PRESET>") + '\0'), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        QuorvaneProcessor p;
        p.apvts.getParameter ("quorvane")->setValueNotifyingHost (0.25f);
        p.setPresetNameInState ("Before");
        // The start value must differ from 10, or a successful load could not be told apart from a
        // refused one.
        const float before = p.apvts.getRawParameterValue ("quorvane")->load();
        ASSERT_NE (before, 10.0f);
        const auto file = write (c.file, c.bytes);

        EXPECT_EQ (p.loadPresetFile (file, testSecrets), c.loads);
        // A successful load names the preset after its file stem. A refused one keeps "Before" and
        // the value from before.
        EXPECT_EQ (p.getCurrentPresetName(), c.loads ? file.getFileNameWithoutExtension() : juce::String ("Before"));
        EXPECT_EQ (p.apvts.getRawParameterValue ("quorvane")->load(), c.loads ? 10.0f : before);
    }
}

TEST_F (PresetFiles, RefusedOlderFilesChangeNothing)
{
    const auto box = seal ("<PRESET><PARAM id=\"quorvane\" value=\"30\"/></PRESET>");
    std::string flipped = box;
    // Swapping one digit between 'a' and 'b' changes one byte of the box, so authentication fails.
    flipped[50] = flipped[50] == 'a' ? 'b' : 'a';

    const std::pair<const char*, std::string> cases[] = {
        { "flipped byte", flipped },
        { "35 digits", box.substr (0, 35) },
        { "not XML inside", seal ("just text") },
        { "other root inside", seal ("<PRESETS><PARAM id=\"quorvane\" value=\"30\"/></PRESETS>") },
        { "no hex", "hello there" },
    };

    // Starts from changed values and a set name, so a refused file that resets anything to its
    // default is caught by the snapshot.
    setNonDefaults();
    proc.setPresetNameInState ("Before");
    const auto before = snapshot();

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        // The same file name is rewritten for each case, and each refusal must leave the full
        // snapshot unchanged.
        EXPECT_FALSE (proc.loadPresetFile (write ("bad.tlwkp", text), testSecrets));
        EXPECT_EQ (snapshot(), before);
    }

    // This build has no secrets configured: a good older file is refused too.
    if (! LegacyPresetSecrets::ofThisBuild().valid)
    {
        // With no secrets argument, the load uses this build's secrets. They are not valid here,
        // so even a correctly sealed file is refused.
        EXPECT_FALSE (proc.loadPresetFile (write ("good.tlwkp", box)));
        EXPECT_EQ (snapshot(), before);
    }
}

//==============================================================================
TEST_F (PresetFiles, HostileFilesAreRefusedWithoutHarm)
{
    // A file outside the preset's own path. The open hook below would show any attempt to read it
    // through an external entity.
    const auto secret = write ("secret.txt", "SECRET");
    const auto secretPath = secret.getFullPathName().toStdString();

    // 200000 unclosed opening tags, checking for refusal without running out of stack on deep
    // nesting.
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";

    // Each entity repeats the one before it ten times. "a" is 10 characters, "b" is 100, and so
    // on, so "l" would expand to 10^12 characters.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE QuorvanePreset [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 12; ++i)
    {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&" + std::string (1, char ('a' + i - 1)) + ";";
        laughs += "<!ENTITY " + std::string (1, char ('a' + i)) + " \"" + refs + "\">";
    }
    laughs += "]><QuorvanePreset><Params quorvane=\"&l;\"/></QuorvanePreset>";

    // The fuzzer's first byte picks the route (sealed); the rest is the XML.
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (juce::String (QRV_SOURCE_DIR) + "/tests/fuzz/corpus/preset/regression-reference-after-unclosed-comment")
                     .loadFileAsData (found));
    // Drops the corpus file's first byte, as the fuzzer uses it to pick the sealed route, and
    // keeps the rest as the XML to seal.
    const std::string foundByPresetFuzzer (static_cast<const char*> (found.getData()) + 1, found.getSize() - 1);

    std::string garbage;
    // A fixed byte pattern, so failures repeat. For example, i=0 gives 13 and i=1 gives 7932 & 255
    // = 252.
    for (int i = 0; i < 5000; ++i)
        garbage += (char) ((i * 7919 + 13) & 0xff);

    // The explicit length 22 keeps the bytes after the NUL: 17 characters of "<QuorvanePreset/>",
    // the NUL, then four malformed bytes.
    const std::pair<const char*, std::string> cases[] = {
        { "SYSTEM /dev/zero", "<?xml version=\"1.0\"?><!DOCTYPE QuorvanePreset [<!ENTITY z SYSTEM \"/dev/zero\">]>"
                              "<QuorvanePreset><Params quorvane=\"&z;\"/></QuorvanePreset>" },
        { "SYSTEM local file", "<!DOCTYPE QuorvanePreset SYSTEM \"" + secretPath + "\"><QuorvanePreset><Params quorvane=\"&s;\"/></QuorvanePreset>" },
        { "external parameter entity", "<!DOCTYPE x [<!ENTITY % p SYSTEM \"" + secretPath + "\"> %p;]><QuorvanePreset/>" },
        { "entity expansion", laughs },
        { "200k nested elements", "<QuorvanePreset>" + nested },
        { "binary garbage", garbage },
        { "processing instruction inside", "<QuorvanePreset><?x y?><Params quorvane=\"10\"/></QuorvanePreset>" },
        // Malformed forms the framework's own UTF-8 check lets through.
        { "overlong UTF-8", "<QuorvanePreset><Params quorvane=\"\xc0\xb1\xe0\x80\xb0\xed\xa0\x80\"/></QuorvanePreset>" },
        { "zero then malformed", std::string ("<QuorvanePreset/>\0\xc0\xaf\xff\xfe", 22) },
        { "sealed DOCTYPE", seal ("<!DOCTYPE PRESET [<!ENTITY z SYSTEM \"/dev/zero\">]><PRESET><PARAM id=\"quorvane\" value=\"&z;\"/></PRESET>") },
        { "sealed deep nesting", seal ("<PRESET>" + nested.substr (0, 3000)) },
        // Malformed tags that make the framework's parser read past the end.
        { "reference after an unclosed comment", "<QuorvanePreset><Params a%b=\"1 /><x w=\"x>t<!--\" c\"/>\r\n&#x200" },
        { "sealed: found by the preset fuzzer", seal (foundByPresetFuzzer) },
    };

    // Changed values and a set name before any case runs, so the snapshot comparison can catch any
    // partial apply.
    setNonDefaults();
    proc.setPresetNameInState ("Before");
    const auto before = snapshot();

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        // Every case overwrites hostile.tlwkqp, so the only path allowed to be opened is the same
        // each time.
        const auto hostile = write ("hostile.tlwkqp", bytes);
        juce::StringArray opened;
        // The hook records each path opened for reading during the load. It does nothing else.
        tlwk::platform::ScopedHooks watch ({ {}, [&] (tlwk::platform::Call call, const juce::String& path) {
                                                if (call == tlwk::platform::Call::openForRead)
                                                    opened.addIfNotAlreadyThere (path);
                                                return false;
                                            } });

        {
            // A parser looping on the file ends the program; a slow machine does not.
            const testsupport::TimeLimit limit (std::chrono::seconds (60), "loading a hostile preset");
            // Each hostile file must be refused, within the time limit.
            EXPECT_FALSE (proc.loadPresetFile (hostile, testSecrets));
        }
        // A refused hostile file leaves every parameter and the name as they were.
        EXPECT_EQ (snapshot(), before);
        // Our own reads touched the preset alone; the text is parsed from memory.
        EXPECT_EQ (opened, juce::StringArray (hostile.getFullPathName()));
    }

    // A 100 MB file is refused from its size, without reading it.
    const auto huge = folder().getChildFile ("huge.tlwkqp");
    testsupport::writeBytes (huge, "<QuorvanePreset><Params quorvane=\"10\"/></QuorvanePreset>");
    // Grows the file to 100 MiB (104857600 bytes) while its start is still valid XML. A refusal
    // therefore comes from the size alone.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    EXPECT_FALSE (proc.loadPresetFile (huge, testSecrets));
    EXPECT_EQ (snapshot(), before);

    // Not regular files: a folder and a pipe, without blocking.
    folder().getChildFile ("dir.tlwkqp").createDirectory();
    // A folder with a preset extension is not a regular file and is refused.
    EXPECT_FALSE (proc.loadPresetFile (folder().getChildFile ("dir.tlwkqp")));
    const auto fifo = folder().getChildFile ("pipe.tlwkqp");
    // Opening a FIFO for reading blocks until a writer appears, so this only returns if the loader
    // refuses the file without reading from it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0666), 0);
    EXPECT_FALSE (proc.loadPresetFile (fifo));
    EXPECT_EQ (snapshot(), before);
}
