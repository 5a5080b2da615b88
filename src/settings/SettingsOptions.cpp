#include "settings/SettingsOptions.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

juce::File userApplicationDataDirectory()
{
    // The framework reads only user-dirs.dirs; desktop users also expect $XDG_CONFIG_HOME to count.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kestrola";
    options.filenameSuffix = ".settings";
    options.folderName = userApplicationDataDirectory().getChildFile ("Kestrola").getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

namespace
{
    constexpr juce::int64 largestUsableSize = 64 * 1024;

    /** Whether the bytes are text the framework's strings can hold, starting with '<' after any
        white space. Bytes that are not UTF-8 are refused here, before any string is made of them:
        the framework walks a cut UTF-8 sequence past the end of its buffer, and so would the XML
        reader that loads the file. A NUL cannot be in an XML document either. */
    bool startsAnXmlDocument (std::string_view bytes)
    {
        if (bytes.find ('\0') != std::string_view::npos
            || ! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
            return false;

        const auto first = bytes.find_first_not_of (" \t\r\n");
        return first != std::string_view::npos && bytes[first] == '<';
    }

    /** Whether the text holds a processing instruction after its declaration, or a document
        type. The framework's XML reader loops without end on an instruction followed by text
        inside an element, and a document type's entities can bring one in; the same reader runs
        over every value when the file is saved. Our own files hold neither. */
    bool holdsMarkupTheReaderLoopsOn (std::string_view text)
    {
        auto rest = text.substr (std::min (text.size(), text.find_first_not_of (" \t\r\n")));

        if (rest.substr (0, 5) == "<?xml")
        {
            const auto end = rest.find ("?>");
            rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 2);
        }

        if (rest.find ("<?") != std::string_view::npos)
            return true;

        for (auto at = rest.find ("<!"); at != std::string_view::npos; at = rest.find ("<!", at + 2))
            if (juce::String (rest.data() + at, std::min<size_t> (9, rest.size() - at)).equalsIgnoreCase ("<!DOCTYPE"))
                return true;

        return false;
    }

    /** Whether an element anywhere holds both text and elements. The framework reads an entry's
        nested XML back by writing it on one line, and an element that follows text there is
        written with a null line break: the program would crash at every start. Our own files
        never mix them. */
    bool mixesTextAndElements (const juce::XmlElement& element)
    {
        bool text = false, elements = false;

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                text = true;
            else if (elements = true; mixesTextAndElements (*child))
                return true;
        }

        return text && elements;
    }

    /** Whether the path names a regular file of a usable size whose text starts an XML
        document. A FIFO or a device is never read: the check opens without blocking and looks
        at what it opened, not at the name. */
    bool isUsableSettingsFile (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        struct stat info {};
        bool usable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= largestUsableSize;

        if (usable)
        {
            std::string text ((size_t) largestUsableSize, '\0');
            const auto got = ::read (fd, text.data(), text.size());
            const std::string_view bytes (text.data(), got > 0 ? (size_t) got : 0);
            usable = got > 0 && startsAnXmlDocument (bytes) && ! holdsMarkupTheReaderLoopsOn (bytes);

            if (usable)
            {
                const auto document = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) got));
                usable = document == nullptr || ! mixesTextAndElements (*document);
            }
        }

        ::close (fd);
        return usable;
    }

    /** Whether XML 1.0 can hold every character of the text. */
    bool isXmlText (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (uint32_t) p.getAndAdvance();

            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xd800 && c <= 0xdfff)
                || c == 0xfffe || c == 0xffff || c > 0x10ffff)
                return false;
        }

        return true;
    }

    /** Whether one entry, written as the framework writes the settings file and read back as it
        reads it, comes back unchanged. */
    bool readsBack (const juce::String& key, const juce::String& value)
    {
        if (holdsMarkupTheReaderLoopsOn (value.toStdString()))
            return false;

        juce::XmlElement document ("PROPERTIES");
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);

        if (auto valueAsXml = juce::parseXML (value))
            entry->addChildElement (valueAsXml.release());
        else
            entry->setAttribute ("val", value);

        const auto reread = juce::parseXML (document.toString());

        if (reread == nullptr || reread->getNumChildElements() != 1)
            return false;

        const auto* back = reread->getChildElement (0);
        const auto backValue = back->getFirstChildElement() != nullptr
                                 ? back->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                 : back->getStringAttribute ("val");

        return back->getStringAttribute ("name") == key && backValue == value;
    }
}

bool setAsideUnusableSettingsFile (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || isUsableSettingsFile (file))
        return true;

    // A plain rename: the framework's move copies the file's contents where renaming fails,
    // which would read the FIFO or device this is meant to keep from being read.
    return ::rename (file.getFullPathName().toRawUTF8(), file.withFileExtension (".unusable").getFullPathName().toRawUTF8()) == 0;
}

juce::StringArray dropEntriesXmlCannotCarry (juce::PropertiesFile& settings)
{
    juce::StringArray unfit;
    const auto& entries = settings.getAllProperties();

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto key = entries.getAllKeys()[i];
        const auto value = entries.getAllValues()[i];

        if (! isXmlText (key) || ! isXmlText (value) || ! readsBack (key, value))
            unfit.add (key);
    }

    for (const auto& key : unfit)
        settings.removeValue (key);

    return unfit;
}

juce::PropertiesFile* openUserSettings (juce::ApplicationProperties& properties)
{
    auto options = makeSettingsOptions();

    if (! setAsideUnusableSettingsFile (options))
    {
        static std::once_flag told;
        std::call_once (told, [&options]
        {
            std::fprintf (stderr, "kestrola: the settings file %s cannot be read and cannot be moved aside; "
                                  "starting with the default settings, which are not saved.\n",
                          options.getDefaultFile().getFullPathName().toRawUTF8());
        });

        // Neither read nor written: a file below /dev/null cannot exist, and nothing is saved.
        options.folderName = "/dev/null";
        options.doNotSave = true;
    }

    properties.setStorageParameters (options);

    auto* settings = properties.getUserSettings();

    if (settings != nullptr)
        dropEntriesXmlCannotCarry (*settings);

    return settings;
}
