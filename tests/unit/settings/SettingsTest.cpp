#include "settings/SettingsOptions.h"

#include <gtest/gtest.h>

namespace
{
    /** Points the user application data directory at a fresh folder for one test. */
    class SettingsFolder : public testing::Test
    {
    protected:
        void SetUp() override
        {
            previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
            ::setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
            folder.getFile().createDirectory();
        }

        void TearDown() override
        {
            if (previous.isEmpty())
                ::unsetenv ("XDG_CONFIG_HOME");
            else
                ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        }

        juce::File settingsFile() const { return makeSettingsOptions().getDefaultFile(); }

        juce::String readPosition()
        {
            const auto options = makeSettingsOptions();
            setAsideUnusableSettingsFile (options);
            juce::ApplicationProperties properties;
            properties.setStorageParameters (options);
            return properties.getUserSettings()->getValue (windowPositionKey, {});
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
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsFolder, AStoredPositionSurvivesAndAnUnchangedValueIsNotRewritten)
{
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (makeSettingsOptions());
        properties.getUserSettings()->setValue (windowPositionKey, "10 20 370 421");
    }

    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (readPosition(), "10 20 370 421");

    const auto written = settingsFile().getLastModificationTime();
    settingsFile().setLastModificationTime (written - juce::RelativeTime::hours (1));
    const auto backdated = settingsFile().getLastModificationTime();
    {
        juce::ApplicationProperties properties;
        properties.setStorageParameters (makeSettingsOptions());
        properties.getUserSettings()->setValue (windowPositionKey, "10 20 370 421");
    }
    EXPECT_EQ (settingsFile().getLastModificationTime(), backdated);
}

TEST_F (SettingsFolder, AnUnusableFileReadsAsEmpty)
{
    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x00\xff PROP", 7);

    const juce::String huge = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"WindowPosition\" val=\""
                              + juce::String::repeatedString ("9", 200000) + "\"/></PROPERTIES>";

    struct Case { const char* what; std::function<void (const juce::File&)> write; };
    const Case cases[] {
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"Wind"); } },
        { "binary", [&] (const juce::File& f) { f.replaceWithData (binary.getData(), binary.getSize()); } },
        { "huge", [&] (const juce::File& f) { f.replaceWithText (huge); } },
        { "empty", [] (const juce::File& f) { f.replaceWithText ({}); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        c.write (settingsFile());

        EXPECT_EQ (readPosition(), "") << c.what;
    }
}
