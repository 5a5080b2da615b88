/*
 * Runs a PipeWireCoreConnection against a real server that the fixture starts, stops and starts
 * again. The connection reports to a Told object from another thread, so the tests read its
 * records under a mutex and poll with waitUntil for whatever a killed server sets off. Together
 * they cover connecting, choosing a server by name, the order in which a loss is told, and
 * connecting anew.
 */
#include "unit/TestHelpers.h"
#include "fixtures/pipewire/PipeWireServer.h"
#include "platform/linux/PipeWireCoreConnection.h"
#include "platform/linux/PipeWireLibrary.h"

#include <pipewire/extensions/metadata.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
    /** What the connection tells, in the order it does, from the server's thread. */
    struct Told final : PipeWireCoreConnection::Listener
    {
        // Mutable because the const readers lock it too, while callbacks may be writing.
        mutable std::mutex lock;
        std::set<std::string> types;
        std::vector<std::string> events;
        // Starts true, so only a serverGone call that found the connection down can turn it false.
        bool connectedWhenGone = true;
        // Must be set before the server can go: serverGone dereferences it without a check.
        PipeWireCoreConnection* connection = nullptr;

        void globalAdded (uint32_t, const char* type, const spa_dict*) override
        {
            const std::scoped_lock guard (lock);
            types.insert (type);
        }

        void globalRemoved (uint32_t) override {}

        void serverGone() override
        {
            const std::scoped_lock guard (lock);
            connectedWhenGone = connection->isConnected();
            events.push_back ("gone");
        }

        // Not part of the listener: the connection's separate lost callback calls it. Writing to
        // the same list as serverGone makes the order of the two visible.
        void lost()
        {
            const std::scoped_lock guard (lock);
            events.push_back ("lost");
        }

        bool listed (const char* type) const
        {
            const std::scoped_lock guard (lock);
            return types.count (type) > 0;
        }

        std::vector<std::string> eventsSoFar() const
        {
            const std::scoped_lock guard (lock);
            return events;
        }
    };

    class PipeWireCoreConnectionTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE (PipeWireLibrary::get(), nullptr);
            libpipewire().pw_init (nullptr, nullptr);
            ASSERT_TRUE (server.isRunning());
            told.connection = &connection;
        }

        // The connection is declared last and so destroyed first, while the Told its callbacks
        // write to still exists.
        PipeWireServer server;
        Told told;
        PipeWireCoreConnection connection { "kestrola-test", told, [this] { told.lost(); } };
    };
}

TEST_F (PipeWireCoreConnectionTest, OneRoundTripListsTheServersObjects)
{
    ASSERT_TRUE (connection.connect ({}, 1));
    EXPECT_TRUE (connection.isConnected());
    EXPECT_TRUE (told.listed (PW_TYPE_INTERFACE_Core));
    EXPECT_TRUE (told.listed (PW_TYPE_INTERFACE_Metadata)) << "the settings the rate binds are listed by the time connect returns";

    connection.lock();
    EXPECT_TRUE (connection.roundTrip());
    connection.unlock();
    EXPECT_TRUE (told.eventsSoFar().empty());
}

TEST_F (PipeWireCoreConnectionTest, TheRemoteNameChoosesTheServer)
{
    ASSERT_TRUE (connection.connect ("pipewire-0", 1)) << "the server's own name, as the usual one";

    PipeWireCoreConnection elsewhere { "kestrola-test-elsewhere", told, [this] { told.lost(); } };
    EXPECT_FALSE (elsewhere.connect ("kestrola-no-such-server", 1));
    EXPECT_FALSE (elsewhere.isConnected());
}

TEST_F (PipeWireCoreConnectionTest, AServerThatGoesIsToldToTheListenerBeforeTheLostCallback)
{
    ASSERT_TRUE (connection.connect ({}, 2));

    server.kill();

    // Waits for both entries, since a look after the first could find "gone" alone.
    ASSERT_TRUE (waitUntil ([this] { return told.eventsSoFar().size() >= 2; }));
    EXPECT_EQ (told.eventsSoFar(), (std::vector<std::string> { "gone", "lost" }));
    EXPECT_FALSE (told.connectedWhenGone) << "whoever the listener tells already finds the server gone";
    EXPECT_FALSE (connection.isConnected());
}

TEST_F (PipeWireCoreConnectionTest, ANewConnectionAnswersOnceTheServerIsBack)
{
    ASSERT_TRUE (connection.connect ({}, 1));
    server.kill();
    ASSERT_TRUE (waitUntil ([this] { return ! connection.isConnected(); }));

    ASSERT_TRUE (server.start());
    // A separate record keeps the old connection's events out of this one. Declared before the
    // connection that refers to it, it also outlives it.
    Told again;
    PipeWireCoreConnection reconnected { "kestrola-test-again", again, [] {} };
    again.connection = &reconnected;
    EXPECT_TRUE (reconnected.connect ({}, 1));
    EXPECT_TRUE (reconnected.isConnected());
    EXPECT_FALSE (connection.isConnected()) << "a connection whose server went stays broken";
}
