// The troubleshooting report of the Linux backend over the emulated microphone, in each state a
// user meets it in: what each line says is read from the same sysfs, udev and card the rest of
// the backend uses.
#include "unit/linux/LinuxTestSupport.h"

#include "device/TroubleshootingReport.h"
#include "platform/linux/AlsaAudioObjects.h"
#include "platform/linux/LinuxTroubleshooting.h"

#include <sys/socket.h>
#include <utility>
#include <sys/un.h>

namespace
{
    // The report's ticks, crosses and dashes are written as UTF-8 byte escapes. juce::String's
    // plain const char* constructor expects ASCII, so each literal holding such bytes has to pass
    // through here before it is joined or compared.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    /** The folders the report looks in, in a temporary folder of their own: no rule, no USB node
        and no sound server unless a test makes them. */
    struct Places
    {
        // TemporaryFile only picks a name, so the folder is made here as a directory. The rules
        // and node folders then exist but are empty, while the socket folder is left out until
        // listenAt makes it: by default the report meets no socket and no folder for one.
        Places()
        {
            folder.getFile().createDirectory();
            rules.createDirectory();
            nodes.createDirectory();
        }

        // PipeWire's socket goes in as a plain path and PulseAudio's as a "unix:" address. The
        // report names both as paths, so "unix:…/run/pulse-native" comes out as RUN/pulse-native
        // once reportText has shortened it.
        LinuxTroubleshooting::Places places() const
        {
            return { { rules }, nodes, sockets.getChildFile ("pipewire-0").getFullPathName(),
                     "unix:" + sockets.getChildFile ("pulse-native").getFullPathName() };
        }

        // The file name comes from the build's constants, and it is the name the report shows: the
        // tests expect it as 70-kestrola.rules. The text inside is a mere comment line, which is
        // enough for the rule to be reported as installed.
        void installRule()   { rules.getChildFile (BuildConstants::udevRuleFile).replaceWithText ("# the rule\n"); }
        // The path has to match where the emulated device sits: bus 1 at address 5 gives 001/005,
        // each padded to three digits. create() also makes the missing bus folder.
        void makeUsbNode()   { nodes.getChildFile ("001").getChildFile ("005").create(); }

        /** A server's socket, listening until the folder goes. */
        void listenAt (const juce::String& name)
        {
            // The socket folder must exist before bind, which creates the socket file but no
            // folders.
            sockets.createDirectory();
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // sun_path is a small fixed array and copyToUTF8 cuts what does not fit, so the
            // temporary folder's path has to stay short for the socket to appear under the name
            // the report looks for.
            sockets.getChildFile (name).getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The ASSERT macros return from the function they stand in, so this helper has to
            // return void. A failure ends the helper alone, and the calling test goes on.
            ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
            // Listening is enough for a client to connect: the kernel completes the connection
            // while the backlog has room, so no thread has to accept it.
            ASSERT_EQ (::listen (fd, 1), 0);
            listening.push_back (fd);
        }

        /** The servers end, as a killed one does: their sockets stay, nobody listens on them. */
        void stopListening()
        {
            // The list is emptied before the descriptors are closed, so a second call finds
            // nothing to do. That matters because the destructor calls this again after a test has
            // already done so, and by then the same numbers could belong to other files. Closing
            // does not unlink the socket files.
            for (const auto fd : std::exchange (listening, {}))
                ::close (fd);
        }

        ~Places()
        {
            stopListening();
        }

        // The three paths below are derived from this member in their initialisers, so it has to
        // be declared first.
        juce::TemporaryFile folder;
        juce::File rules = folder.getFile().getChildFile ("rules.d");
        juce::File nodes = folder.getFile().getChildFile ("usb");
        juce::File sockets = folder.getFile().getChildFile ("run");
        std::vector<int> listening;
    };

    // Selects the testbed call made for a row: none, plugUsbDevice() or plug().
    enum class Plugged { nothing, usbDeviceAlone, withCard };

    // One row of the table. Rows are filled by position, so a new member belongs at the end, with
    // a default, or the existing rows shift. Members after microphoneLines may be left out of a
    // row; those before it have to be written out although they have defaults.
    struct State
    {
        // Printed when the comparison fails, to tell which row it was.
        const char* what;
        Plugged plugged = Plugged::withCard;
        bool cardRefused = false;
        bool readableDescriptors = true;
        std::string serial = "KT2404000001";
        // The whole expected text about the microphone, in order, or null for the lines of a
        // microphone that is ready, which the test puts together from the row's serial and
        // captureSource.
        const char* microphoneLines;
        bool captureSource = false;
        KestrolaNaming naming = KestrolaNaming::plain;
        bool driverMixerList = true;
    };

    // The lines of the system's services, the same in every state above.
    const char* const serviceLines = "\xe2\x9c\x97 udev rule 70-kestrola.rules is not installed (looked in RULES) \xe2\x80\x94 Install the panel's package (or run sudo cmake --install build in its sources), then plug the microphone in again\n"
                                     "\xe2\x9c\x97 Sound server for the level meters: none (neither PipeWire's nor PulseAudio's socket is there) \xe2\x80\x94 Start PipeWire or PulseAudio; the meters show once one runs\n"
                                     "\xe2\x9c\x97 Rate service: none (PipeWire does not answer), so the program that opens the microphone chooses its rate \xe2\x80\x94 Start PipeWire to choose the rate in the panel\n";

    // The lines for a card whose controls are matched with both sources at hand. Rows without
    // readable descriptors or without the mixer list spell out their own, since the end of each
    // line names the source used.
    const char* const rolesFromDescriptors = "\xe2\x9c\x93 Control for the input level: \"Mic Capture Volume\", from the descriptors and the driver's usbmixer list\n"
                                             "\xe2\x9c\x93 Control for the input mute: \"Mic Capture Switch\", from the descriptors and the driver's usbmixer list\n"
                                             "\xe2\x9c\x93 Control for the output level: \"PCM Playback Volume\", from the descriptors and the driver's usbmixer list\n"
                                             "\xe2\x9c\x93 Control for the output mute: \"PCM Playback Switch\", from the descriptors and the driver's usbmixer list\n"
                                             "\xe2\x9c\x93 Control for play-through: \"Mic Playback Switch\", from the descriptors and the driver's usbmixer list\n";

    class LinuxTroubleshootingTest : public testing::Test
    {
    protected:
        /** The report's text with the places' temporary paths as short names. */
        static juce::String reportText (const Places& places)
        {
            // Made anew for each report, so a report starts from what is plugged at that moment
            // and not from what an earlier one found.
            AlsaAudioObjects audio { juce::File ("/proc/asound"), "kestrola-no-sound-server" };
            // The temporary folder has another name on each run, so its paths are replaced to make
            // the text comparable with fixed strings. The three folders are siblings and none of
            // their paths begins with another, so the order of the replacements does not matter.
            return TroubleshootingReport::textOf (LinuxTroubleshooting::report (audio, places.places()))
                       .replace (places.rules.getFullPathName(), "RULES")
                       .replace (places.nodes.getFullPathName(), "NODES")
                       .replace (places.sockets.getFullPathName(), "RUN");
        }
    };
}

TEST_F (LinuxTroubleshootingTest, EachStateOfTheMicrophoneGivesItsLines)
{
    // Each row is compared as a whole text, so an extra, missing or moved line fails it. The rows
    // also pin which lines depend on others: a refused card is followed by no control lines, and a
    // missing USB node is a cross while no driver is bound but a tick once one is. With unreadable
    // descriptors and plain names the controls are found by name; with the capsule and phones
    // names only the input ones are, and the unmatched controls are listed.
    const State states[] {
        { "nothing plugged in", Plugged::nothing, false, true, "KT2404000001",
          "\xe2\x9c\x97 No USB device 1209:4b53 is attached \xe2\x80\x94 Plug the microphone in\n" },

        { "the USB device before its driver bound", Plugged::usbDeviceAlone, false, true, "KT2404000001",
          "\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x97 No driver holds its audio control interface \xe2\x80\x94 Load the sound driver: sudo modprobe snd-usb-audio\n"
          "\xe2\x9c\x97 No sound card for it yet \xe2\x80\x94 Wait for the sound driver; if the card stays away, plug the microphone in again\n"
          "\xe2\x9c\x97 USB node NODES/001/005: it is not there, and without the driver the monitoring level needs it \xe2\x80\x94 Install the panel's package (or run sudo cmake --install build in its sources), then plug the microphone in again\n" },

        { "ready", Plugged::withCard, false, true, "KT2404000001", nullptr },

        { "its card refusing this user", Plugged::withCard, true, true, "KT2404000001",
          "\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x93 Driver snd-usb-audio holds its audio control interface\n"
          "\xe2\x9c\x97 Sound card 0, control device /dev/snd/controlC0: this user may not open it \xe2\x80\x94 Use the panel as the user logged in at the computer, or join the \"audio\" group\n"
          "\xe2\x9c\x93 USB node NODES/001/005: it is not there, which matters only without the driver\n" },

        { "descriptors this user may not read", Plugged::withCard, false, false, "KT2404000001",
          "\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x93 Driver snd-usb-audio holds its audio control interface\n"
          "\xe2\x9c\x93 Sound card 0, control device /dev/snd/controlC0: this user may open it\n"
          "\xe2\x9c\x93 Control for the input level: \"Mic Capture Volume\", by its name\n"
          "\xe2\x9c\x93 Control for the input mute: \"Mic Capture Switch\", by its name\n"
          "\xe2\x9c\x93 Control for the output level: \"PCM Playback Volume\", by its name\n"
          "\xe2\x9c\x93 Control for the output mute: \"PCM Playback Switch\", by its name\n"
          "\xe2\x9c\x93 Control for play-through: \"Mic Playback Switch\", by its name\n"
          "\xe2\x9c\x93 USB node NODES/001/005: it is not there, which matters only without the driver\n" },

        { "a microphone without a serial number", Plugged::withCard, false, true, "",
          nullptr },

        // The input source is listed only where the card has one: its lack is no fault. The
        // emulated descriptors have no selector unit, so its name finds it.
        { "a card with an input source", Plugged::withCard, false, true, "KT2404000001",
          nullptr, true },

        // Terminals named by the maker's own strings: the names alone find the input only, and
        // the report says why the rest has none and lists what the card has.
        { "controls not matched, on a kernel without the usbmixer list", Plugged::withCard, false, false, "KT2404000001",
          "\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x93 Driver snd-usb-audio holds its audio control interface\n"
          "\xe2\x9c\x93 Sound card 0, control device /dev/snd/controlC0: this user may open it\n"
          "\xe2\x9c\x93 Control for the input level: \"Capsule Capture Volume\", by its name\n"
          "\xe2\x9c\x93 Control for the input mute: \"Capsule Capture Switch\", by its name\n"
          "\xe2\x9c\x97 Control for the output level: none found (no usable usbmixer list from the driver, and no control named as the driver names it) \xe2\x80\x94 Without it the panel shows no microphone: send this report with a bug report\n"
          "\xe2\x9c\x97 Control for the output mute: none found (no usable usbmixer list from the driver, and no control named as the driver names it) \xe2\x80\x94 Without it the panel shows no microphone: send this report with a bug report\n"
          "\xe2\x9c\x97 Control for play-through: none found (no usable usbmixer list from the driver, and no control named as the driver names it) \xe2\x80\x94 Send this report with a bug report\n"
          "\xe2\x9c\x93 Its card's other controls, which play no part: \"Capsule Playback Switch\", \"Capsule Playback Volume\", \"Phones Playback Switch\", \"Phones Playback Volume\"\n"
          "\xe2\x9c\x93 USB node NODES/001/005: it is not there, which matters only without the driver\n",
          false, KestrolaNaming::capsuleAndPhones, false },

        { "controls not matched, with the usbmixer list but no descriptors", Plugged::withCard, false, false, "KT2404000001",
          "\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, serial KT2404000001\n"
          "\xe2\x9c\x93 Driver snd-usb-audio holds its audio control interface\n"
          "\xe2\x9c\x93 Sound card 0, control device /dev/snd/controlC0: this user may open it\n"
          "\xe2\x9c\x93 Control for the input level: \"Capsule Capture Volume\", by its name\n"
          "\xe2\x9c\x93 Control for the input mute: \"Capsule Capture Switch\", from the driver's usbmixer list\n"
          "\xe2\x9c\x97 Control for the output level: none found (the device's descriptors could not be read, and no control named as the driver names it) \xe2\x80\x94 Without it the panel shows no microphone: send this report with a bug report\n"
          "\xe2\x9c\x97 Control for the output mute: none found (the device's descriptors could not be read, and no control named as the driver names it) \xe2\x80\x94 Without it the panel shows no microphone: send this report with a bug report\n"
          "\xe2\x9c\x97 Control for play-through: none found (the device's descriptors could not be read, and no control named as the driver names it) \xe2\x80\x94 Send this report with a bug report\n"
          "\xe2\x9c\x93 Its card's other controls, which play no part: \"Capsule Playback Switch\", \"Capsule Playback Volume\", \"Phones Playback Switch\", \"Phones Playback Volume\"\n"
          "\xe2\x9c\x93 USB node NODES/001/005: it is not there, which matters only without the driver\n",
          false, KestrolaNaming::capsuleAndPhones, true },
    };

    // The testbed and the places are made inside the loop, so each row starts with nothing plugged
    // and empty folders, and the ones of the row before are already destroyed.
    for (const auto& state : states)
    {
        // The options have to be complete before the testbed is constructed, as it receives them
        // there.
        auto options = kestrolaIdentity();
        options.readableDescriptors = state.readableDescriptors;
        options.serial = state.serial;
        options.captureSource = state.captureSource;
        options.naming = state.naming;
        options.driverMixerList = state.driverMixerList;
        KestrolaTestbed testbed (KESTROLA_ALSA_PLUGIN, options);
        ASSERT_TRUE (KestrolaTestbed::isPreloaded()) << "the Linux backend tests run under umockdev-wrapper";
        // Set before plugging, so the card is already refused when it appears. Rows that do not
        // refuse it pass false.
        testbed.denyCardAccess (state.cardRefused);

        // Plugged::nothing matches neither branch and leaves the testbed without a device.
        if (state.plugged == Plugged::usbDeviceAlone)
            testbed.plugUsbDevice();
        else if (state.plugged == Plugged::withCard)
            testbed.plug();

        // Put together for each row but used only where microphoneLines is null. The serial
        // decides the end of the first line: "KT2404000001" gives "serial KT2404000001", an empty
        // one gives "no serial number". The input source line comes after the five roles and
        // before the USB node, the order the report has to keep.
        const auto readyLines = juce::String (utf8 ("\xe2\x9c\x93 USB device 1209:4b53 on bus 1 at address 5, port 1-1, "))
                                + (state.serial.empty() ? "no serial number" : "serial " + juce::String (state.serial)) + "\n"
                                + utf8 ("\xe2\x9c\x93 Driver snd-usb-audio holds its audio control interface\n"
                                        "\xe2\x9c\x93 Sound card 0, control device /dev/snd/controlC0: this user may open it\n")
                                + utf8 (rolesFromDescriptors)
                                + utf8 (state.captureSource ? "\xe2\x9c\x93 Control for the input source: \"PCM Capture Source\", by its name\n" : "")
                                + utf8 ("\xe2\x9c\x93 USB node NODES/001/005: it is not there, which matters only without the driver\n");
        // Null is tested first, so utf8 is not handed a null pointer. The service lines close the
        // text in each row, as they do not depend on the microphone.
        const auto expected = (state.microphoneLines != nullptr ? utf8 (state.microphoneLines) : readyLines) + utf8 (serviceLines);

        // Left as constructed, with no rule, node or socket, which is what the service lines
        // expect.
        const Places places;
        // EXPECT and not ASSERT, so one wrong row does not hide the results of the rows after it.
        EXPECT_EQ (reportText (places), expected) << state.what;
    }
}

TEST_F (LinuxTroubleshootingTest, TheRuleTheUsbNodeAndTheSoundServersAreSeenWhereTheyAre)
{
    // Here the device stays the same and the places change, the reverse of the test above. The
    // steps build on each other: each report sees the files and sockets left by the steps before
    // it.
    KestrolaTestbed testbed (KESTROLA_ALSA_PLUGIN, kestrolaIdentity());
    ASSERT_TRUE (KestrolaTestbed::isPreloaded()) << "the Linux backend tests run under umockdev-wrapper";
    // Without a card the USB node is what the monitoring level needs, so the node's line below is
    // the one for a device with no driver.
    testbed.plugUsbDevice();

    Places places;
    places.installRule();
    places.makeUsbNode();
    // PulseAudio alone at first, so that the later switch to PipeWire can be told from a fixed
    // answer.
    places.listenAt ("pulse-native");

    // The lines are looked for one by one with contains, since the rest of the report is covered
    // by the table above. The whole text is printed on a failure, as contains alone would not show
    // what was there instead.
    const auto withPulseAudio = reportText (places);
    EXPECT_TRUE (withPulseAudio.contains (utf8 ("\xe2\x9c\x93 USB node NODES/001/005: this user may read and write it (the monitoring level without the driver)\n")))
        << withPulseAudio;
    EXPECT_TRUE (withPulseAudio.contains (utf8 ("\xe2\x9c\x93 udev rule RULES/70-kestrola.rules is installed\n"))) << withPulseAudio;
    EXPECT_TRUE (withPulseAudio.contains (utf8 ("\xe2\x9c\x93 Sound server for the level meters: PulseAudio (RUN/pulse-native)\n"))) << withPulseAudio;

    // PipeWire is the meters' first choice, and a file that is no socket is no server.
    places.sockets.getChildFile ("pipewire-0").replaceWithText ("left behind");
    // A plain file now lies at PipeWire's path. If existence were enough, PipeWire would be named
    // here; PulseAudio is still the answer because its socket is listened on.
    EXPECT_TRUE (reportText (places).contains ("PulseAudio (RUN/pulse-native)"));
    // bind fails on a path that already exists, so the plain file has to go before the socket can
    // take its name.
    places.sockets.getChildFile ("pipewire-0").deleteFile();
    places.listenAt ("pipewire-0");
    // Both servers listen now, PulseAudio's socket being still open, so this line shows the
    // preference and not merely the only server left.
    EXPECT_TRUE (reportText (places).contains (utf8 ("\xe2\x9c\x93 Sound server for the level meters: PipeWire (RUN/pipewire-0)\n")));

    // Servers killed leave their sockets behind, on which nobody listens: no server.
    places.stopListening();
    // Both socket files are still in place with their listeners closed. The expected line
    // therefore names both paths and asks to start a server again, unlike the table's line for
    // sockets that are not there at all.
    const auto leftBehind = reportText (places);
    EXPECT_TRUE (leftBehind.contains (utf8 ("\xe2\x9c\x97 Sound server for the level meters: none (nobody listens on RUN/pipewire-0 or RUN/pulse-native, "
                                            "left by a server that ended) \xe2\x80\x94 Start PipeWire or PulseAudio again; the meters show once one runs\n")))
        << leftBehind;
}
