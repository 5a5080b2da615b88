/*
 * Tests how a second start passes its command line to the running instance, over real sockets in
 * temporary folders or under abstract names. Listener is the receiving end, while connectRaw and
 * the tests that use it speak the wire form by hand: a length of four bytes, lowest first, then
 * the text, answered with "ok\n". becomeTheInstance takes its lock or name for the life of the
 * test process, so each test that calls it works with a fresh folder or name. Tests that need a
 * foreign user run that side in an OtherUser::Process and read its reports line by line.
 */
#include "app/InstanceChannel.h"
#include "app/ResetArgument.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <poll.h>
#include <thread>

namespace
{
    /** A listener on a socket in a private temporary folder, collecting what it receives. */
    struct Listener
    {
        Listener()
        {
            folder.getFile().createDirectory();
            start();
        }

        // The new channel is made before the old one is let go, so a caller that starts again must
        // reset channel first, or the new one finds the socket taken and does not listen.
        void start()
        {
            channel = std::make_unique<InstanceChannel> (socketPath(), [this] (const juce::String& line)
            {
                // The tests look at received as soon as handOff returns true, so the channel has
                // to make this call before it tells the sender of success.
                const std::scoped_lock lock (mutex);
                received.add (line);
            });
        }

        juce::File socketPath() const { return folder.getFile().getChildFile ("instance.socket"); }

        juce::StringArray receivedLines()
        {
            const std::scoped_lock lock (mutex);
            return received;
        }

        juce::TemporaryFile folder;
        std::mutex mutex;
        juce::StringArray received;
        // Last member, so it is destroyed before the mutex and the list that its callback uses.
        std::unique_ptr<InstanceChannel> channel;
    };

    /** An abstract name no other test, and no other run of the tests, uses. */
    juce::String freshAbstractName()
    {
        static int made = 0;
        // The process id separates runs at the same time, the counter separates calls within one
        // run, and the random number covers a process id that is used again.
        return "kestrola-test-" + juce::String (::getpid()) + "-" + juce::String (++made) + "-" + juce::String (juce::Random::getSystemRandom().nextInt());
    }

    // On Linux an abstract name starts with a zero byte at sun_path[0] and has no file. The zeroed
    // struct supplies that byte, and the name is copied in behind it.
    sockaddr_un abstractAddress (const juce::String& name, socklen_t& size)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path + 1, name.toRawUTF8(), sizeof (address.sun_path) - 2);
        // The size is part of an abstract name, as zeros after the text would count as further
        // characters. With a family field of 2 bytes, a name of 20 characters gives 2 + 1 + 20 =
        // 23; passing sizeof (address) would mean a different name.
        size = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + std::strlen (name.toRawUTF8()));
        return address;
    }

    /** A listener of the other user at a socket file or an abstract name: says "listening", then
        takes one connection, says how many bytes came in within a second, and answers "ok". */
    int listenAsStranger (const sockaddr_un& address, socklen_t size, int report)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), size) != 0 || ::listen (fd, 4) != 0)
            return 1;

        // Reported after listen has succeeded, so a test that has read this line can connect at
        // once.
        OtherUser::report (report, "listening");
        pollfd waiting { fd, POLLIN, 0 };

        // Ends the process after ten seconds if nobody connects, instead of leaving it in accept
        // for good.
        if (::poll (&waiting, 1, 10000) != 1)
            return 2;

        const int client = ::accept (fd, nullptr, nullptr);
        size_t got = 0;
        char buffer[256];

        // Ends when the sender has been quiet for a second, hangs up or fails. A sender that
        // connects and leaves without a word therefore gives a count of 0.
        for (pollfd reading { client, POLLIN, 0 }; ::poll (&reading, 1, 1000) == 1;)
        {
            const auto n = ::recv (client, buffer, sizeof (buffer), 0);

            if (n <= 0)
                break;

            got += (size_t) n;
        }

        ::send (client, "ok\n", 3, MSG_NOSIGNAL);
        OtherUser::report (report, std::to_string (got));
        return 0;
    }

    // The descriptor belongs to the caller, who closes it.
    int connectRaw (const juce::File& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        return fd;
    }
}

TEST (InstanceChannel, HandsTheWholeCommandLineToTheRunningInstance)
{
    Listener listener;
    ASSERT_TRUE (listener.channel->isListening());

    // The empty line counts as a message of its own: a start without arguments must still reach
    // the running instance.
    for (const auto* line : { "/DEFAULTS", "", "--some \"argument with blanks\"", "ünïcödé" })
        EXPECT_TRUE (InstanceChannel::handOff (listener.socketPath(), juce::String::fromUTF8 (line)));

    juce::StringArray expected;
    expected.add ("/DEFAULTS");
    expected.add ("");
    expected.add ("--some \"argument with blanks\"");
    expected.add (juce::String::fromUTF8 ("ünïcödé"));
    EXPECT_EQ (listener.receivedLines(), expected);
}

TEST (InstanceChannel, NoInstanceMeansNoHandOff)
{
    juce::TemporaryFile folder;
    // The temporary folder is not created here, so even the directory of the socket is absent.
    EXPECT_FALSE (InstanceChannel::handOff (folder.getFile().getChildFile ("nobody.socket"), "/default"));
}

TEST (InstanceChannel, SocketIsPrivateToItsUser)
{
    Listener listener;
    const auto mode = listener.socketPath().getFullPathName();
    struct stat info {};
    ASSERT_EQ (::stat (mode.toRawUTF8(), &info), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits; 0600 lets the
    // owner read and write and nobody else.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (InstanceChannel, AStaleSocketFromACrashedInstanceIsReplaced)
{
    Listener listener;
    // A socket file that nobody listens on any more, as a killed instance leaves it.
    listener.channel.reset();
    // Closing a bound socket does not remove its file, so bind and close without listen leave a
    // path that refuses connections.
    const int stale = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, listener.socketPath().getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    // bind fails on a path that exists, so this also shows that the channel removed its own socket
    // file when it was reset.
    ASSERT_EQ (::bind (stale, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (stale);

    listener.start();
    ASSERT_TRUE (listener.channel->isListening());
    EXPECT_TRUE (InstanceChannel::handOff (listener.socketPath(), "again"));
    EXPECT_EQ (listener.receivedLines(), juce::StringArray ({ "again" }));
}

TEST (InstanceChannel, ASecondListenerDoesNotStealALiveOne)
{
    Listener listener;
    // This callback throws lines away, so a stolen socket would show as a line missing from the
    // first listener.
    InstanceChannel second (listener.socketPath(), [] (const juce::String&) {});
    EXPECT_FALSE (second.isListening());
    EXPECT_TRUE (InstanceChannel::handOff (listener.socketPath(), "still the first"));
    EXPECT_EQ (listener.receivedLines(), juce::StringArray ({ "still the first" }));
}

TEST (InstanceChannel, GarbageOversizeAndSilentClientsAreDroppedWithoutHarm)
{
    Listener listener;

    {   // announces more than the channel accepts
        const int fd = connectRaw (listener.socketPath());
        // Lowest byte first this is 0x7fffffff, a length of 2147483647 bytes.
        const uint8_t header[4] { 0xff, 0xff, 0xff, 0x7f };
        ::send (fd, header, 4, MSG_NOSIGNAL);
        char reply[3];
        // 0 is an orderly close and -1 a reset, and both mean dropped. The call waits until the
        // channel hangs up, so a channel that kept the connection open would hang the test here.
        EXPECT_LE (::recv (fd, reply, sizeof (reply), 0), 0);
        ::close (fd);
    }
    {   // promises ten bytes, sends three and hangs up
        const int fd = connectRaw (listener.socketPath());
        // The three bytes must not reach the callback as "abc": a message counts once all of its
        // announced length is there.
        const uint8_t header[4] { 10, 0, 0, 0 };
        ::send (fd, header, 4, MSG_NOSIGNAL);
        ::send (fd, "abc", 3, MSG_NOSIGNAL);
        ::close (fd);
    }
    // A client that connects and says nothing holds up nobody.
    const int silent = connectRaw (listener.socketPath());
    EXPECT_TRUE (InstanceChannel::handOff (listener.socketPath(), "after the garbage"));
    ::close (silent);

    EXPECT_EQ (listener.receivedLines(), juce::StringArray ({ "after the garbage" }));
}

TEST (InstanceChannel, JoinsArgumentsAsTheFrameworkReportsThem)
{
    // The program's own name is left out, an argument with a blank gets quotes, and one that
    // already has them gets no second pair.
    const char* argv[] { "kestrola", "/default", "two words", "\"quoted already\"" };
    EXPECT_EQ (InstanceChannel::joinArguments (4, argv), "/default \"two words\" \"quoted already\"");
    EXPECT_EQ (InstanceChannel::joinArguments (1, argv), "");
}

TEST (InstanceChannel, ACommandLineThatIsNotUtf8IsStillHandedOverAsANormalStart)
{
    Listener listener;

    // Two bytes that UTF-8 never uses, a lead byte with nothing after it, and an overlong form.
    // The last literal is in two parts because "\xaf" would otherwise take the "defa" of "default"
    // as more hex digits.
    for (const auto& bytes : { std::string ("\xff\xfe"), std::string ("/default\xc3"), std::string ("\xc0\xaf" "default") })
    {
        const int fd = connectRaw (listener.socketPath());
        // One byte holds the length, as the longest of these texts has nine bytes; the other three
        // bytes of the header stay zero.
        const auto length = (uint8_t) bytes.size();
        const uint8_t header[4] { length, 0, 0, 0 };
        ::send (fd, header, sizeof (header), MSG_NOSIGNAL);
        ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);

        char reply[3] {};
        // MSG_WAITALL waits for all three bytes, so an answer that comes in pieces does not fail
        // the test.
        EXPECT_EQ (::recv (fd, reply, sizeof (reply), MSG_WAITALL), 3);
        EXPECT_EQ (std::string (reply, 3), "ok\n");
        ::close (fd);
    }

    const auto lines = listener.receivedLines();
    ASSERT_EQ (lines.size(), 3);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. Each of the two bad bytes
    // becomes one of them.
    EXPECT_EQ (lines[0], juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbd"));

    // Were bad bytes dropped instead of replaced, "/default\xc3" would arrive as a plain
    // "/default" and ask for a reset that nobody typed.
    for (const auto& line : lines)
        EXPECT_FALSE (isResetArgument (line)) << line;
}

TEST (InstanceChannel, SlowAndSilentClientsHoldUpNoSecondStart)
{
    Listener listener;
    std::atomic<bool> stop { false };
    std::vector<std::thread> slowClients;

    // Each announces a long message and sends one byte of it at a time, as long as the test runs.
    for (int i = 0; i < 3; ++i)
    {
        slowClients.emplace_back ([&listener, &stop]
        {
            const int fd = connectRaw (listener.socketPath());
            // At one byte every 300 ms, 200 bytes take a minute, so these clients are still in the
            // middle of their message when the hand-off comes.
            const uint8_t header[4] { 200, 0, 0, 0 };
            ::send (fd, header, sizeof (header), MSG_NOSIGNAL);

            // The loop also ends when the channel closes the connection: send then returns -1, and
            // MSG_NOSIGNAL keeps SIGPIPE from ending the test program.
            while (! stop && ::send (fd, "x", 1, MSG_NOSIGNAL) == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (300));

            ::close (fd);
        });
    }

    std::vector<int> silentClients;

    // Four more than the channel's limit, on top of the slow ones, so the hand-off below meets a
    // channel with more callers than it serves at once.
    for (int i = 0; i < InstanceChannel::maxClients + 4; ++i)
        silentClients.push_back (connectRaw (listener.socketPath()));

    // EXPECT and not ASSERT, as leaving the test here would destroy threads that are still
    // joinable and end the program.
    EXPECT_TRUE (InstanceChannel::handOff (listener.socketPath(), "/defaults"));
    EXPECT_EQ (listener.receivedLines(), juce::StringArray ({ "/defaults" }));

    stop = true;

    for (auto& client : slowClients)
        client.join();

    for (const auto fd : silentClients)
        ::close (fd);
}

TEST (InstanceChannel, ASecondStartHandsOverBecomesTheInstanceOrGivesUp)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto socketPath = folder.getFile().getChildFile ("instance.socket");

    // Nobody runs: this start takes the lock (and keeps it while the test process lives).
    EXPECT_EQ (InstanceChannel::becomeTheInstance (socketPath, "", 200), InstanceChannel::Role::theInstance);

    // One runs and listens: the command line goes there.
    {
        // This listener has a folder of its own, so the lock taken above plays no part in this
        // step.
        Listener listener;
        EXPECT_EQ (InstanceChannel::becomeTheInstance (listener.socketPath(), "/default", 200), InstanceChannel::Role::handedOver);
        EXPECT_EQ (listener.receivedLines(), juce::StringArray ({ "/default" }));
    }

    // The first start above holds the lock but does not answer (as a hung panel, or one whose
    // listener is gone): no second panel.
    EXPECT_EQ (InstanceChannel::becomeTheInstance (socketPath, "", 200), InstanceChannel::Role::unanswered);
}

TEST (InstanceChannel, NothingIsSentToAnotherUsersListener)
{
    if (! OtherUser::available())
        GTEST_SKIP() << OtherUser::skipReason;

    juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());

    // A runtime folder of the other user's, as `su` leaves it, with that user listening in it.
    {
        const auto socketPath = OtherUser::makeFolder (scratch.getFile(), "theirs").getChildFile ("kestrola-instance.socket");
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketPath.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);

        OtherUser::Process stranger ([&] (int report) { return listenAsStranger (address, sizeof (address), report); });
        ASSERT_EQ (stranger.readLine(), "listening");
        EXPECT_FALSE (InstanceChannel::handOff (socketPath, "--secret argument"));
        // A count is reported only once a connection was accepted. "0" therefore means that this
        // start did connect, and hung up without sending its command line.
        EXPECT_EQ (stranger.readLine(), "0") << "the command line went to another user's program";
    }

    // No folder: the other user listens on the abstract name first. This start sends nothing
    // there and becomes the instance on the next name, where a later start finds it.
    {
        const auto name = freshAbstractName();
        socklen_t size = 0;
        const auto address = abstractAddress (name, size);

        OtherUser::Process stranger ([&] (int report) { return listenAsStranger (address, size, report); });
        ASSERT_EQ (stranger.readLine(), "listening");
        // The address has no file, just the name. The role is theInstance although the name is
        // taken, because the start settles on a name of its own further on.
        EXPECT_EQ (InstanceChannel::becomeTheInstance ({ {}, name }, "--secret argument", 200), InstanceChannel::Role::theInstance);
        EXPECT_EQ (stranger.readLine(), "0") << "the command line went to another user's program";

        juce::StringArray received;
        std::mutex mutex;
        // It has to listen where becomeTheInstance settled, which is no longer the name passed in,
        // so the address is asked for.
        InstanceChannel channel (InstanceChannel::addressOfThisInstance(), [&] (const juce::String& line)
        {
            const std::scoped_lock lock (mutex);
            received.add (line);
        });
        ASSERT_TRUE (channel.isListening());
        // The later start gets the first name again, not the settled one, and has to find its way
        // to the channel by itself.
        EXPECT_EQ (InstanceChannel::becomeTheInstance ({ {}, name }, "/default", 2000), InstanceChannel::Role::handedOver);
        // Declared after the channel and so released before the channel is destroyed, which leaves
        // its callback free to finish.
        const std::scoped_lock lock (mutex);
        EXPECT_EQ (received, juce::StringArray ({ "/default" }));
    }
}

TEST (InstanceChannel, AnotherUsersSenderIsNotHeard)
{
    if (! OtherUser::available())
        GTEST_SKIP() << OtherUser::skipReason;

    // An abstract name, which every user can reach.
    const auto name = freshAbstractName();
    std::atomic<int> heard { 0 };
    InstanceChannel channel (InstanceAddress ({}, name), [&] (const juce::String&) { ++heard; });
    ASSERT_TRUE (channel.isListening());

    socklen_t size = 0;
    const auto address = abstractAddress (name, size);
    OtherUser::Process stranger ([&] (int report)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

        // Returns without a report, so a failed connection is not taken for a message that went
        // unheard.
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), size) != 0)
            return 1;

        // The message is well formed, so the sender's user is the one reason left for not hearing
        // it.
        const auto message = HandOffMessage::encode ("/default");
        ::send (fd, message.data(), message.size(), MSG_NOSIGNAL);
        char reply[3] {};
        pollfd reading { fd, POLLIN, 0 };
        // A connection closed by the channel gives 0 and three seconds of silence give -1; both
        // are reported as "nothing".
        const auto got = ::poll (&reading, 1, 3000) == 1 ? ::recv (fd, reply, sizeof (reply), 0) : -1;
        OtherUser::report (report, got > 0 ? std::string (reply, (size_t) got) : "nothing");
        return 0;
    });

    // Waits for the other process's report, so heard is read after the message has had its time to
    // arrive.
    EXPECT_EQ (stranger.readLine(), "nothing");
    EXPECT_EQ (heard.load(), 0);
}

TEST (InstanceChannel, WithoutAFolderOrALockAnAbstractNameKeepsOneInstance)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // A folder where the lock cannot be made: its name is a link, which is not followed.
    const auto socketPath = folder.getChildFile ("kestrola-instance.socket");
    const auto elsewhere = folder.getChildFile ("elsewhere");
    // The link points to a file that does not exist. Opening it with O_CREAT and following it
    // would create "elsewhere", which the last check of this test looks for.
    ASSERT_TRUE (elsewhere.createSymbolicLink (socketPath.withFileExtension (".lock"), true));

    // The first address has no folder at all, the second has one whose lock cannot be taken. Both
    // must end at the abstract name.
    for (const auto& address : { InstanceAddress ({}, freshAbstractName()), InstanceAddress (socketPath, freshAbstractName()) })
    {
        ASSERT_EQ (InstanceChannel::becomeTheInstance (address, "", 200), InstanceChannel::Role::theInstance);
        const auto settled = InstanceChannel::addressOfThisInstance();
        // With no lock the folder is given up as a whole: the settled address names no socket
        // file, so that later starts agree on the one abstract name.
        EXPECT_EQ (settled.file, juce::File());
        EXPECT_EQ (settled.abstractName, address.abstractName);

        // The list and the mutex stand outside the inner block because the channel's callback
        // writes to them until the channel is destroyed.
        juce::StringArray received;
        std::mutex mutex;
        {
            InstanceChannel channel (settled, [&] (const juce::String& line)
            {
                const std::scoped_lock lock (mutex);
                received.add (line);
            });
            ASSERT_TRUE (channel.isListening());

            // The second and third starts find it: no second window.
            EXPECT_EQ (InstanceChannel::becomeTheInstance (address, "/default", 2000), InstanceChannel::Role::handedOver);
            EXPECT_TRUE (InstanceChannel::handOff (settled, "again"));
        }

        const std::scoped_lock lock (mutex);
        EXPECT_EQ (received, juce::StringArray ({ "/default", "again" }));
    }

    EXPECT_FALSE (elsewhere.exists()) << "the lock was made through a link";
}
