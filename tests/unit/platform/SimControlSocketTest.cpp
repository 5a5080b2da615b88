/*
 * Drives the simulated microphone through its Unix socket as a separate program would: connect,
 * send one line, read the answer until the server closes. The fixture's command() opens a new
 * connection for each line and state() parses the JSON that "get" returns, so a test can change
 * the device and then read it back. A SimControlSocket on the fixture's path has to be listening
 * before either is used. The range test calls runSimCommand directly instead, where answers carry
 * no final newline.
 */
#include "unit/device/DeviceTestSupport.h"
#include "platform/sim/SimCommands.h"
#include "platform/sim/SimControlSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <thread>

namespace
{
    using Side = SimulatedKestrola::Side;

    /** A connection to the socket, with a receive timeout so that a test never hangs. */
    class Client
    {
    public:
        // Connects straight away and leaves the outcome in connected. The timeout bounds each wait
        // for data, so a server that stays silent cannot block the test for good.
        explicit Client (const juce::File& path, int replyTimeoutMs = 5000)
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto name = path.getFullPathName().toStdString();
            std::memcpy (address.sun_path, name.c_str(), name.size());

            fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

            // Splits milliseconds into the two fields of timeval, whose second field must stay
            // below a million: 500 gives 0 s and 500000 us, 5000 gives 5 s and 0 us.
            const timeval timeout { replyTimeoutMs / 1000, (replyTimeoutMs % 1000) * 1000 };
            ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
        }

        ~Client()   { ::close (fd); }

        // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error
        // return; without it SIGPIPE would end the whole test program.
        void send (const std::string& bytes)
        {
            ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }

        /** Everything the server sends until it closes the connection. */
        std::string reply()
        {
            // The loop stops on 0, when the server has closed, and on -1, when the timeout passes
            // or the connection fails. A timeout therefore shows up as a short or empty reply, not
            // as an error.
            std::string received;
            char buffer[4096];

            for (ssize_t got; (got = ::recv (fd, buffer, sizeof (buffer), 0)) > 0;)
                received.append (buffer, (size_t) got);

            return received;
        }

        bool connected = false;

    private:
        int fd = -1;
    };

    // The simulator sim and the event recorder used in these tests are inherited from DeviceTest.
    class SimControlSocketTest : public DeviceTest
    {
    protected:
        // The newline is what ends a command, and the call returns once the server has closed the
        // connection. Since the line is a std::string, it may contain zero bytes.
        std::string command (const std::string& line)
        {
            Client client (path);
            client.send (line + "\n");
            return client.reply();
        }

        juce::var state()
        {
            const auto reply = command ("get");
            return juce::JSON::parse (juce::String (reply));
        }

        juce::TemporaryFile folderName;
        // The initialiser creates the folder as well as naming it, because a socket cannot be
        // bound in a folder that does not exist. Members are initialised in the order declared, so
        // folderName must come before folder, and folder before path.
        juce::File folder = [this] { folderName.getFile().createDirectory(); return folderName.getFile(); }();
        juce::File path = folder.getChildFile ("sim.socket");
    };
}

TEST_F (SimControlSocketTest, CreatesASocketOnlyItsUserCanUse)
{
    SimControlSocket socket (sim, path);
    ASSERT_TRUE (socket.isListening()) << socket.getError();

    struct stat info {};
    ASSERT_EQ (::stat (path.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives the group and others nothing.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (SimControlSocketTest, ChangesMadeElsewhereReachTheDeviceAndGetReportsThem)
{
    SimControlSocket socket (sim, path);

    struct Case { const char* line; };
    // The lines run in order against one device and their effects add up: out-mute is set to 1 and
    // later to 0, so 0 is what "get" must report. Extra spaces and tabs between words are
    // accepted. A USB status may be hexadecimal or decimal; 3758097088 is 0xe00002c0.
    const Case cases[] {
        { "set in-volume 12.5 34" },
        { "set out-volume -6 -40" },
        { "set in-mute 1" },
        { "set out-mute 1" },
        { "set playthru 1" },
        { "set rate 44100" },
        { "  set   out-mute\t0  " },
        { "fail-usb 0xe000404f" },
        { "fail-usb 3758097088" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (command (c.line), "ok\n") << c.line;

    const auto s = state();
    EXPECT_TRUE ((bool) s["attached"]);
    EXPECT_EQ (s["in_volume"], juce::var (juce::Array<juce::var> { 12.5, 34.0 }));
    // The command takes two levels but the list has three: the first one stays at 0, and -6 and
    // -40 follow it.
    EXPECT_EQ (s["out_volume"], juce::var (juce::Array<juce::var> { 0.0, -6.0, -40.0 }));
    EXPECT_EQ ((int) s["in_mute"], 1);
    EXPECT_EQ ((int) s["out_mute"], 0);
    EXPECT_EQ ((int) s["playthru"], 1);
    // One "set rate" moves both the input and the output side.
    EXPECT_EQ ((double) s["rate_in"], 44100.0);
    EXPECT_EQ ((double) s["rate_out"], 44100.0);
    EXPECT_EQ (command ("set rate 32000"), "ok\n");
    EXPECT_EQ ((double) state()["rate_out"], 32000.0);
}

TEST_F (SimControlSocketTest, GetListsEveryControlRequestOldestFirst)
{
    SimControlSocket socket (sim, path);
    // The channel has to be open before the volumes are sent; without it sendMonitoringVolume
    // returns kIOReturnNoDevice and nothing is recorded.
    hw_openUsbChannel();
    sendMonitoringVolume (1, 0x1600);
    sendMonitoringVolume (2, 5);

    const auto usb = state()["usb"];
    ASSERT_EQ (usb.size(), 2);
    EXPECT_EQ ((int) usb[0]["request_type"], 0x21);
    EXPECT_EQ ((int) usb[0]["request"], 1);
    // The low byte of value follows the first argument, giving 0x0201 for 1 and 0x0202 for 2. The
    // volume travels as two bytes, low byte first, so 0x1600 becomes 0x00, 0x16 and 5 becomes 5,
    // 0.
    EXPECT_EQ ((int) usb[0]["value"], 0x0201);
    EXPECT_EQ ((int) usb[0]["index"], 0x0d00);
    EXPECT_EQ (usb[0]["data"], juce::var (juce::Array<juce::var> { 0x00, 0x16 }));
    EXPECT_EQ ((int) usb[1]["value"], 0x0202);
    EXPECT_EQ (usb[1]["data"], juce::var (juce::Array<juce::var> { 5, 0 }));
}

TEST_F (SimControlSocketTest, FailUsbMakesTheNextRequestFailWithThatStatus)
{
    SimControlSocket socket (sim, path);
    hw_openUsbChannel();

    EXPECT_EQ (command ("fail-usb 0xe00002ed"), "ok\n");
    // The status given to fail-usb comes back unchanged to the caller, and the failure also closes
    // the channel, which is why gUSBdevice is null afterwards.
    EXPECT_EQ (sendMonitoringVolume (1, 1), 0xe00002edu);
    EXPECT_EQ (gUSBdevice, nullptr);
}

TEST_F (SimControlSocketTest, MalformedOrUnknownCommandsAreRefusedAndChangeNothing)
{
    SimControlSocket socket (sim, path);
    const auto before = juce::JSON::toString (state());

    // Covers missing and surplus arguments, text that is no number, nan, values that overflow
    // (1e999 for a double, 0x1ffffffff for 32 bits), an unsupported rate, units stuck to a number,
    // and bytes that are not plain text. The first entry sends a bare newline.
    const char* cases[] {
        "", "   ", "bogus", "plug now", "get everything", "set", "set volume 1 2",
        "set in-volume 1", "set in-volume 1 2 3", "set in-volume a 2", "set out-volume nan 0", "set out-volume 1e999 0",
        "set in-mute 2", "set out-mute yes", "set playthru", "set rate 12345", "set rate 44100Hz",
        "fail-usb", "fail-usb 0", "fail-usb 0x", "fail-usb zz", "fail-usb 0x1ffffffff", "fail-usb -1",
        "\xff\xfe\xfd", "get\x01",
    };

    for (const auto* c : cases)
        EXPECT_TRUE (juce::String (command (c)).startsWith ("error: ")) << c;

    // The length 8 keeps the zero byte and the four letters after it in the string. A server that
    // stopped at the zero would see a valid "get" and answer with JSON. rfind with position 0
    // tests only the beginning of the answer.
    EXPECT_EQ (command (std::string ("get\0plug", 8)).rfind ("error: ", 0), 0u);
    EXPECT_EQ (juce::JSON::toString (state()), before);
    // No channel was opened in this test, so the call finds no device and no request reaches the
    // simulator.
    EXPECT_EQ (sendMonitoringVolume (1, 1), kIOReturnNoDevice);
    EXPECT_TRUE (sim.getUsbRequests().empty());
}

TEST_F (SimControlSocketTest, ChangesNeedTheMicrophoneAttached)
{
    SimControlSocket socket (sim, path);
    sim.unplug();

    // Setting is refused while unplugged, but "get" still answers, with attached false.
    EXPECT_EQ (command ("set in-mute 1"), "error: the microphone is not attached\n");
    EXPECT_FALSE ((bool) state()["attached"]);
}

TEST_F (SimControlSocketTest, TooMuchWithoutANewlineIsAnsweredWithAnError)
{
    SimControlSocket socket (sim, path);

    Client client (path);
    // There is no newline here, so the server has to give up on length alone instead of waiting
    // for the line to end.
    client.send (std::string ((size_t) SimControlSocket::maxLineBytes * 4, 'x'));
    EXPECT_EQ (client.reply(), "error: command too long\n");

    // Cut at the limit, this line would still be a valid "set in-mute 1". The mute staying 0 shows
    // that an overlong line is refused as a whole.
    EXPECT_EQ (command ("set in-mute 1 " + std::string ((size_t) SimControlSocket::maxLineBytes, ' ')), "error: command too long\n");
    EXPECT_EQ ((int) state()["in_mute"], 0);
}

TEST_F (SimControlSocketTest, AClientThatSaysNothingHoldsUpNobodyAndIsDropped)
{
    SimControlSocket socket (sim, path);
    // Both idle clients connect before the third one, so a server that handled connections
    // strictly one after another would make the third wait for them.
    Client silent (path);
    Client halfLine (path);
    halfLine.send ("set in-mu");

    // Answered well within the time a silent client is given.
    Client other (path, SimControlSocket::clientTimeoutMs / 2);
    other.send ("set out-mute 1\n");
    EXPECT_EQ (other.reply(), "ok\n");

    EXPECT_EQ (silent.reply(), "");
    EXPECT_EQ (halfLine.reply(), "");
    // The half line lacked its newline when the connection was dropped, so nothing of it was
    // carried out.
    EXPECT_EQ ((int) state()["in_mute"], 0);
}

TEST_F (SimControlSocketTest, LevelsOutsideTheDevicesRangeAreRefusedAndChangeNothing)
{
    struct Case { const char* line; const char* answer; };
    // One channel out of range refuses the pair: "-6 -100" must not store the -6 either. The very
    // large values, such as 3.5e38, lie beyond what a float can hold, so they have to be refused
    // before any narrowing.
    const Case cases[] {
        { "set in-volume 99 99", "error: in-volume takes 0 to 34 dB on each channel; nothing was changed" },
        { "set in-volume 12 34.01", "error: in-volume takes 0 to 34 dB on each channel; nothing was changed" },
        { "set in-volume -0.5 12", "error: in-volume takes 0 to 34 dB on each channel; nothing was changed" },
        { "set in-volume 1e300 -1e300", "error: in-volume takes 0 to 34 dB on each channel; nothing was changed" },
        { "set out-volume -6 -100", "error: out-volume takes -40 to 0 dB on each channel; nothing was changed" },
        { "set out-volume 0.5 0", "error: out-volume takes -40 to 0 dB on each channel; nothing was changed" },
        { "set out-volume -3.5e38 3.5e38", "error: out-volume takes -40 to 0 dB on each channel; nothing was changed" },
    };

    const auto before = runSimCommand (sim, "get");

    for (const auto& c : cases)
        EXPECT_EQ (runSimCommand (sim, c.line), c.answer) << c.line;

    // The whole state is compared as text, so a change to any reported value would show, not just
    // one to the volumes.
    EXPECT_EQ (runSimCommand (sim, "get"), before);

    // The ends of the ranges are the device's own.
    EXPECT_EQ (runSimCommand (sim, "set in-volume 0 34"), "ok");
    EXPECT_EQ (runSimCommand (sim, "set out-volume -40 0"), "ok");
    const auto s = juce::JSON::parse (runSimCommand (sim, "get"));
    EXPECT_EQ (s["in_volume"], juce::var (juce::Array<juce::var> { 0.0, 34.0 }));
    EXPECT_EQ (s["out_volume"], juce::var (juce::Array<juce::var> { 0.0, -40.0, 0.0 }));
}

TEST_F (SimControlSocketTest, ClientsThatConnectAndHoldOnCannotKeepCommandsOut)
{
    SimControlSocket socket (sim, path);
    std::atomic<bool> stop { false };
    std::vector<std::thread> holders;

    // Each says nothing, holds on as long as it may, and connects again as soon as it is dropped.
    for (int i = 0; i < 40; ++i)
    {
        // Each thread works with its own Client and shares only the path, which it reads, and the
        // atomic flag.
        holders.emplace_back ([this, &stop]
        {
            while (! stop)
            {
                // The short timeout bounds how long a holder can wait after stop is set, so the
                // joins below finish soon even if the server keeps a connection open.
                Client holder (path, 500);
                holder.reply();
            }
        });
    }

    int answered = 0;

    for (int i = 0; i < 40; ++i)
        answered += command ("get").rfind ("{", 0) == 0 ? 1 : 0;

    stop = true;

    // The threads must be joined before the vector goes away, since destroying a joinable
    // std::thread ends the program. They also use stop and the path until then.
    for (auto& holder : holders)
        holder.join();

    EXPECT_EQ (answered, 40);
}

TEST_F (SimControlSocketTest, PlugAndUnplugReachThePanelThroughTheMessageThread)
{
    SimControlSocket socket (sim, path);
    registerAndWaitUntilReady();

    EXPECT_EQ (command ("unplug"), "ok\n");
    // The "ok" may arrive before the panel has been told, so the test waits for the event instead
    // of checking at once.
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceRemoved) == 1; }));
    EXPECT_FALSE ((bool) state()["attached"]);

    EXPECT_EQ (command ("plug"), "ok\n");
    // Registration already produced the first DeviceReady, so plugging in again makes it two.
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (DeviceReady) == 2; }));
    EXPECT_TRUE ((bool) state()["attached"]);

    EXPECT_EQ (command ("sleep"), "ok\n");
    EXPECT_EQ (command ("wake"), "ok\n");
    ASSERT_TRUE (waitUntil ([this] { return recorder.count (SystemHasPoweredOn) == 1; }));

    for (const auto& e : recorder.all())
        EXPECT_TRUE (e.onMessageThread);
}

TEST_F (SimControlSocketTest, LeavesAnythingButAStaleSocketAlone)
{
    path.replaceWithText ("not a socket");
    {
        SimControlSocket refused (sim, path);
        EXPECT_FALSE (refused.isListening());
        EXPECT_EQ (refused.getError(), "it exists and is not a socket");
    }
    EXPECT_EQ (path.loadFileAsString(), "not a socket");
    path.deleteFile();

    {
        // The second server must notice that the first one is alive and leave its socket file in
        // place; the "get" below shows that the first still answers through it.
        SimControlSocket first (sim, path);
        SimControlSocket second (sim, path);
        ASSERT_TRUE (first.isListening());
        EXPECT_FALSE (second.isListening());
        EXPECT_EQ (second.getError(), "another program listens there");
        EXPECT_EQ (command ("get").rfind ("{", 0), 0u);
    }

    // A socket file left behind by a program that died.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, path.getFullPathName().toRawUTF8());
    // bind creates the socket file and close does not remove it. With nobody listening, connecting
    // to it is refused, which is how a stale socket differs from one in use.
    const int orphan = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (orphan, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (orphan);

    SimControlSocket replacing (sim, path);
    EXPECT_TRUE (replacing.isListening()) << replacing.getError();
    EXPECT_EQ (command ("plug"), "ok\n");
}
