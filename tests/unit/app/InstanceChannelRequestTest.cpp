/*
 * Runs requests through a real socket in a temporary folder and checks the three outcomes a sender
 * can get: answered, unanswered and noInstance. AnsweringInstance plays the running panel: its
 * channel's callbacks note what comes in, and a thread for each request calls the Reply. The
 * socket tells a sender that somebody listens, and the lock file beside it tells that somebody
 * runs, so HeldLock adds the second sign where a test needs it.
 */
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace
{
    /** A running instance that answers requests as answer says, from a thread of its own, as the
        panel answers from its message thread; command lines it only collects. */
    struct AnsweringInstance
    {
        using Answer = std::function<std::optional<juce::String> (const juce::String& request)>;

        explicit AnsweringInstance (Answer a) : answer (std::move (a))
        {
            // The folder has to exist before the channel is made, as the channel creates its
            // socket in it.
            folder.getFile().createDirectory();
            channel = std::make_unique<InstanceChannel> (socketPath(),
                [this] (const juce::String& line)
                {
                    const std::scoped_lock lock (mutex);
                    commandLines.add (line);
                },
                [this] (const juce::String& request, InstanceChannel::Reply reply)
                {
                    const std::scoped_lock lock (mutex);
                    requests.add (request);
                    replies.push_back (reply);
                    // The callback returns before the reply is called, so the channel has to keep
                    // the request open until then.
                    repliers.emplace_back ([this, request, reply]
                    {
                        // With no text the Reply is never called here, and the sender runs into
                        // its time limit.
                        if (const auto text = answer (request))
                            reply (*text);
                    });
                });
        }

        ~AnsweringInstance()
        {
            // A std::thread destroyed while still joinable ends the program, and these threads use
            // answer, so they are joined before the members go.
            for (auto& thread : repliers)
                thread.join();
        }

        juce::File socketPath() const   { return folder.getFile().getChildFile ("instance.socket"); }

        juce::TemporaryFile folder;
        Answer answer;
        std::mutex mutex;
        juce::StringArray commandLines, requests;
        // Kept so that a test can call a Reply after its request has timed out, or after the
        // channel is gone.
        std::vector<InstanceChannel::Reply> replies;
        std::vector<std::thread> repliers;
        // Declared last and so destroyed first, while the mutex and the lists its callbacks write
        // to still exist.
        std::unique_ptr<InstanceChannel> channel;
    };

    /** Holds the instance lock beside the socket, as a running panel does. */
    struct HeldLock
    {
        // "instance.socket" becomes "instance.lock". An flock belongs to the open file, not to the
        // process, so a lock taken through another descriptor in this same process also makes the
        // attempt fail.
        explicit HeldLock (const juce::File& socket)
            : fd (::open (socket.withFileExtension (".lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        {
            held = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        }

        // Closing the descriptor gives the lock back; the lock file itself stays.
        ~HeldLock()     { if (fd >= 0) ::close (fd); }

        int fd;
        bool held = false;
    };
}

TEST (InstanceChannelRequests, ARequestIsAnsweredByTheInstanceAndACommandLineStillJustHandedOver)
{
    AnsweringInstance instance ([] (const juce::String& request) { return "answer to " + request; });
    ASSERT_TRUE (instance.channel->isListening());

    for (const auto* request : { "{\"settings\": []}", "", "\xc3\xbc \"quoted\"\nsecond line" })
    {
        const auto delivery = InstanceChannel::deliverRequest (instance.socketPath(), juce::String::fromUTF8 (request), 1000);
        EXPECT_EQ (delivery.outcome, InstanceChannel::Delivery::Outcome::answered);
        EXPECT_EQ (delivery.answer, "answer to " + juce::String::fromUTF8 (request));
    }

    // Goes through the same socket but reaches the command line callback, so the count of requests
    // below stays at three.
    EXPECT_TRUE (InstanceChannel::handOff (instance.socketPath(), "/default"));

    const std::scoped_lock lock (instance.mutex);
    EXPECT_EQ (instance.commandLines, juce::StringArray ({ "/default" }));
    EXPECT_EQ (instance.requests.size(), 3);
}

TEST (InstanceChannelRequests, AnInstanceThatDoesNotAnswerInTimeGivesUnansweredNeverASecondWriter)
{
    AnsweringInstance instance ([] (const juce::String&) { return std::nullopt; });
    // The fixture's channel listens but does not hold the lock, so the test takes it to look like
    // a whole running panel.
    const HeldLock lock (instance.socketPath());
    ASSERT_TRUE (lock.held);

    const auto delivery = InstanceChannel::deliverRequest (instance.socketPath(), "{}", 200);
    EXPECT_EQ (delivery.outcome, InstanceChannel::Delivery::Outcome::unanswered);
    EXPECT_TRUE (delivery.answer.isEmpty());

    // The answer that comes too late, and one after the channel is gone, go nowhere.
    std::vector<InstanceChannel::Reply> replies;
    {
        // The list is copied under the mutex, and the replies are then called without holding it.
        const std::scoped_lock guard (instance.mutex);
        replies = instance.replies;
    }

    ASSERT_FALSE (replies.empty());
    replies.front() ("late");
    // A Reply may outlive its channel, so calling it must not touch what the channel owned.
    instance.channel.reset();
    replies.front() ("later still");
}

TEST (InstanceChannelRequests, WithNoInstanceTheRequestIsThisProcesssToAnswerAndAnotherWaitsForIt)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto socket = folder.getFile().getChildFile ("instance.socket");

    // Nobody runs: this process takes the lock, and answers the request itself.
    EXPECT_EQ (InstanceChannel::deliverRequest (socket, "{}", 200).outcome, InstanceChannel::Delivery::Outcome::noInstance);

    // While it does, another request neither gets an answer nor writes beside it.
    const HeldLock other (socket);
    // The call above still holds the lock after it has returned noInstance, which is what keeps a
    // second writer out while this process does the work.
    EXPECT_FALSE (other.held);
    EXPECT_EQ (InstanceChannel::deliverRequest (socket, "{}", 200).outcome, InstanceChannel::Delivery::Outcome::unanswered);
}
