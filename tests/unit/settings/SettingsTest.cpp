/*
 * Checks where the settings file lives, when it is written, and which files are refused, set aside
 * or repaired on opening. The fixture sends XDG_CONFIG_HOME to a temporary folder, so the real
 * settings of the user running the tests are not touched. A typical test puts something at
 * settingsFile(), opens it through openUserSettings and looks at the window position, where an
 * empty string means that nothing was taken from the file. Stored changes reach the disk when the
 * ApplicationProperties object is destroyed, which is why many of them live in an inner block.
 */
#include "settings/SettingsOptions.h"
#include "unit/TestHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Points the user application data directory at a fresh folder for one test. */
    class SettingsFolder : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Saved before the variable is overwritten below; reads as empty if it was not set.
            previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
            ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
            folder.getFile().createDirectory();
        }

        // An empty value counts as unset here. The XDG rules treat the two alike, so removing the
        // variable restores the same behaviour.
        void TearDown() override
        {
            if (previous.isEmpty())
                ::unsetenv ("XDG_CONFIG_HOME");
            else
                ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        }

        // Worked out anew on each call, because the location depends on the environment at that
        // moment.
        juce::File settingsFile() const { return makeSettingsOptions().getDefaultFile(); }

        // Uses a fresh ApplicationProperties each time, so the value comes from the disk and not
        // from an object that is still open. A missing entry gives the empty default.
        juce::String readPosition()
        {
            juce::ApplicationProperties properties;
            return openUserSettings (properties)->getValue (windowPositionKey, {});
        }

        juce::TemporaryFile folder;
        juce::String previous;
    };
}

TEST_F (SettingsFolder, LivesInTheKestrolaFolderOfTheConfigDirectory)
{
    EXPECT_EQ (settingsFile().getFullPathName(), folder.getFile().getChildFile ("Kestrola/Kestrola.settings").getFullPathName());
}

TEST_F (SettingsFolder, FirstStartReadsEmptyAndWritesNothingUntilChanged)
{
    EXPECT_EQ (readPosition(), "");
    // Opening and reading alone must not create the file.
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsFolder, AStoredPositionSurvivesAndAnUnchangedValueIsNotRewritten)
{
    {
        // The end of this block destroys the properties, which saves the changed value; the checks
        // after it rely on the file being there.
        juce::ApplicationProperties properties;
        properties.setStorageParameters (makeSettingsOptions());
        properties.getUserSettings()->setValue (windowPositionKey, "10 20 370 421");
    }

    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (readPosition(), "10 20 370 421");

    const auto written = settingsFile().getLastModificationTime();
    // Moved back an hour so that a rewrite is certain to show, even where file times are coarse.
    // The time is then read back, since the file system may have rounded it.
    settingsFile().setLastModificationTime (written - juce::RelativeTime::hours (1));
    const auto backdated = settingsFile().getLastModificationTime();
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (makeSettingsOptions());
        // Storing the value already present must not mark the settings as changed, or closing them
        // would write the file again.
        properties.getUserSettings()->setValue (windowPositionKey, "10 20 370 421");
    }
    EXPECT_EQ (settingsFile().getLastModificationTime(), backdated);
}

TEST_F (SettingsFolder, AnUnusableFileReadsAsEmpty)
{
    juce::MemoryBlock binary;
    // The length is given because the text begins with a zero byte, which would otherwise end it.
    // 4096 pieces of 7 bytes make 28672 bytes.
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x00\xff PROP", 7);

    // This is well-formed XML with the right key, so only its length sets it apart from a usable
    // file.
    const juce::String huge = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"WindowPosition\" val=\""
                              + juce::String::repeatedString ("9", 200000) + "\"/></PROPERTIES>";

    struct Case { const char* what; std::function<void (const juce::File&)> write; };
    const Case cases[] {
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"Wind"); } },
        { "binary", [&] (const juce::File& f) { f.replaceWithData (binary.getData(), binary.getSize()); } },
        { "huge", [&] (const juce::File& f) { f.replaceWithText (huge); } },
        { "empty", [] (const juce::File& f) { f.replaceWithText ({}); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        // A cut UTF-8 sequence at the very end: strings made of it are walked past their buffer.
        { "not UTF-8", [] (const juce::File& f)
          {
              // The size less one leaves out the terminating zero, so the file ends in the first
              // two bytes of a four-byte sequence. The position before them is valid; an empty
              // result shows that the whole file is refused, not just its tail.
              const char text[] = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"WindowPosition\" val=\"10 20 370 397\"/></PROPERTIES>\n\xf0\x9f";
              f.replaceWithData (text, sizeof (text) - 1);
          } },
        // Text beside an element inside an entry's XML: reading it back would crash.
        { "mixed content", [] (const juce::File& f)
          {
              f.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"k\"><a>text<b><c/></b></a></VALUE>"
                                 "<VALUE name=\"WindowPosition\" val=\"10 20 370 397\"/></PROPERTIES>");
          } },
        // The framework's reader loops without end on an instruction followed by text in an
        // element, whether written there or brought in by a document type's entity.
        { "an instruction in an entry", [] (const juce::File& f)
          {
              f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"k\"><a><?p?> E</a></VALUE>\n"
                                 "  <VALUE name=\"WindowPosition\" val=\"10 20 370 397\"/>\n</PROPERTIES>\n");
          } },
        { "a document type", [] (const juce::File& f)
          {
              f.replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY e \"<a><?p?>E</a>\">]>\n"
                                 "<PROPERTIES><VALUE name=\"k\">&e;</VALUE>"
                                 "<VALUE name=\"WindowPosition\" val=\"10 20 370 397\"/></PROPERTIES>\n");
          } },
    };

    for (const auto& c : cases)
    {
        // Clears whatever the previous case left, including a folder standing in the file's place,
        // so that each case starts alone.
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        c.write (settingsFile());

        EXPECT_EQ (readPosition(), "") << c.what;
    }
}

TEST_F (SettingsFolder, OnlyARegularFileIsEverRead)
{
    // Each would block the start or read without end if it were opened as a file.
    struct Case { const char* what; std::function<void (const juce::File&)> make; };
    // An ASSERT inside these lambdas leaves only the lambda: the test is marked as failed, but the
    // loop goes on.
    const Case cases[] {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to /dev/zero", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
    };

    for (const auto& c : cases)
    {
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        c.make (settingsFile());

        EXPECT_EQ (readPosition(), "") << c.what;
        // Must come after the read, since opening the settings is what moves the file aside.
        // exists() finds the FIFO, while isSymbolicLink() looks at the link itself and not at its
        // target.
        EXPECT_TRUE (settingsFile().withFileExtension (".unusable").isSymbolicLink()
                     || settingsFile().withFileExtension (".unusable").exists()) << c.what << " was not set aside";
    }
}

TEST_F (SettingsFolder, ALinkToARegularFileIsReadThroughIt)
{
    // The target lies outside the Kestrola folder, so the position can only be found by following
    // the link. Links as such are accepted; what counts is the kind of file they lead to.
    const auto elsewhere = folder.getFile().getChildFile ("kept-elsewhere.settings");
    elsewhere.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"WindowPosition\" val=\"1 2 370 421\"/></PROPERTIES>");
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (settingsFile(), true));

    EXPECT_EQ (readPosition(), "1 2 370 421");
}

TEST_F (SettingsFolder, EntriesXmlCannotCarryAreDroppedSoTheSavedFileReadsBack)
{
    // A damaged file: a key and a value with control characters, a key with markup in it.
    settingsFile().getParentDirectory().createDirectory();
    // XML 1.0 allows the tab, character 9, but not characters 1 and 27, even when written as
    // references. So "tabbed" survives and the other two go. The key a<b is fine as long as its
    // markup is escaped.
    settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                    "  <VALUE name=\"bad&#1;key\" val=\"1\"/>\n"
                                    "  <VALUE name=\"colour\" val=\"&#27;[31m\"/>\n"
                                    "  <VALUE name=\"a&lt;b\" val=\"fine\"/>\n"
                                    "  <VALUE name=\"tabbed\" val=\"a&#9;b\"/>\n"
                                    // Saving reads each value as XML: this one would never finish.
                                    "  <VALUE name=\"looping\" val=\"&lt;a&gt;&lt;?p?&gt;E&lt;/a&gt;\"/>\n"
                                    "  <VALUE name=\"WindowPosition\" val=\"10 20 370 421\"/>\n"
                                    "</PROPERTIES>\n");

    // Declared outside the block so that the copy outlives the settings it is compared with later.
    juce::StringPairArray kept;
    {
        juce::ApplicationProperties properties;
        auto* settings = openUserSettings (properties);
        ASSERT_NE (settings, nullptr);

        const auto& entries = settings->getAllProperties();
        // The key has to be put together around character 1, as it was read from the file.
        EXPECT_FALSE (entries.containsKey (juce::String ("bad") + juce::String::charToString (1) + "key"));
        EXPECT_FALSE (entries.containsKey ("colour"));
        EXPECT_FALSE (entries.containsKey ("looping"));
        EXPECT_EQ (settings->getValue ("a<b"), "fine");
        EXPECT_EQ (settings->getValue ("tabbed"), "a\tb");
        EXPECT_EQ (settings->getValue (windowPositionKey), "10 20 370 421");

        // Closing the window stores its place and writes the file.
        settings->setValue (windowPositionKey, "30 40 370 421");
        // Copied before the block ends, which is when the file is written. What is read back later
        // must equal this set exactly, so an entry lost or altered by saving would show.
        kept = settings->getAllProperties();
    }

    // Looks at the raw text, because a forbidden reference in it could make the next start refuse
    // the entire file.
    const auto saved = settingsFile().loadFileAsString();
    EXPECT_FALSE (saved.contains ("&#1;") || saved.contains ("&#27;")) << saved;

    juce::ApplicationProperties properties;
    EXPECT_EQ (openUserSettings (properties)->getAllProperties(), kept);
    EXPECT_EQ (readPosition(), "30 40 370 421");
}

// A file that must not be read and cannot be moved aside (its aside name is a folder): the
// settings start empty, and what the program stores is never written over that file.
TEST_F (SettingsFolder, AFileThatCannotBeSetAsideIsNeitherReadNorWritten)
{
    settingsFile().getParentDirectory().createDirectory();
    // Occupies the name used for setting files aside with a folder that has something in it, so
    // the move has to fail.
    ASSERT_TRUE (settingsFile().withFileExtension (".unusable").getChildFile ("kept").createDirectory());
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    // Set up before the settings are opened, since the message about the failed move is expected
    // from then on.
    OutputCapture errors (STDERR_FILENO);
    {
        juce::ApplicationProperties properties;
        auto* settings = openUserSettings (properties);
        // Even with an unusable file the caller gets a settings object it can read from and store
        // into.
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getValue (windowPositionKey, {}), "");
        settings->setValue (windowPositionKey, "10 20 370 421");
        // Fails only if saving reports success and a file stands at that path, which would mean
        // the stored position had been written there.
        EXPECT_FALSE (settings->saveIfNeeded() && settingsFile().existsAsFile());
    }

    struct stat info {};
    // lstat examines the entry without opening it, which matters because opening a FIFO to read
    // would wait for a writer.
    ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the file was written over";
    // The folder that blocked the move must be left alone too, contents included.
    EXPECT_TRUE (settingsFile().withFileExtension (".unusable").getChildFile ("kept").isDirectory());
    EXPECT_TRUE (errors.text().contains ("cannot be moved aside"));
}
