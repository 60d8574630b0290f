#include "backend/connection_registry.hpp"

#include <gtest/gtest.h>

namespace {

using backend::ConnectionPhase;
using backend::ConnectionRegistry;

struct Recorded final : backend::Closable {
    bool closed = false;
    void CloseForRoom() override { closed = true; }
    void CloseIfStillIdle() override { closed = true; }
};

TEST(ConnectionRegistry, MakesRoomByClosingTheLongestWaitingConnectionThatIsNotBeingAnswered) {
    ConnectionRegistry registry(4, 3);
    std::vector<std::shared_ptr<Recorded>> connections;
    std::vector<ConnectionRegistry::Id> ids;
    auto admit = [&](const std::string& client) {
        connections.push_back(std::make_shared<Recorded>());
        const auto id = registry.Admit(client, connections.back());
        if (id) ids.push_back(*id);
        return id.has_value();
    };
    ASSERT_TRUE(admit("a"));
    ASSERT_TRUE(admit("a"));
    ASSERT_TRUE(admit("b"));
    ASSERT_TRUE(admit("b"));
    registry.SetPhase(ids[0], ConnectionPhase::Busy);
    registry.SetPhase(ids[1], ConnectionPhase::Header);
    registry.SetPhase(ids[2], ConnectionPhase::Body);
    registry.SetPhase(ids[3], ConnectionPhase::Header);

    // Full: the oldest in its header goes before a newer one and before one sending its body.
    ASSERT_TRUE(admit("c"));
    EXPECT_TRUE(connections[1]->closed);
    EXPECT_FALSE(connections[3]->closed);
    registry.SetPhase(ids[4], ConnectionPhase::Idle);
    ASSERT_TRUE(admit("c"));
    EXPECT_TRUE(connections[5 - 1]->closed) << "an idle one goes first";

    for (const auto id : ids) registry.SetPhase(id, ConnectionPhase::Busy);
    EXPECT_FALSE(admit("d")) << "every one busy: refused";
    EXPECT_EQ(registry.Open(), 4u);
    const auto tally = registry.TakeTally();
    EXPECT_EQ(tally.refused, 1u);
    EXPECT_EQ(tally.closed, 2u);
    EXPECT_EQ(registry.TakeTally().refused, 0u);
}

TEST(ConnectionRegistry, AClientAtItsCapMakesRoomAmongItsOwnConnections) {
    ConnectionRegistry registry(10, 2);
    auto a1 = std::make_shared<Recorded>(), a2 = std::make_shared<Recorded>(), b = std::make_shared<Recorded>();
    const auto first = registry.Admit("a", a1);
    registry.Admit("b", b);
    registry.Admit("a", a2);
    registry.SetPhase(*registry.Admit("", std::make_shared<Recorded>()), ConnectionPhase::Busy);
    EXPECT_TRUE(registry.Admit("a", std::make_shared<Recorded>()));
    EXPECT_TRUE(a1->closed);
    EXPECT_FALSE(b->closed);
    (void)first;

    // A proxied connection counted against its forwarded client from its first request on.
    const auto proxied = registry.Admit("", std::make_shared<Recorded>());
    EXPECT_TRUE(registry.Attribute(*proxied, "a"));
    EXPECT_TRUE(a2->closed);
}

}  // namespace
