/*
 * Exercises the static list of connection kinds behind SQLRecentConnection and the way its records
 * copy. Kinds are shared objects, each with an optional parent kind; a removal started on the base
 * goes out to the registered kinds, while subclass queries follow the parent links. The list
 * outlives a single test, so every test that registers kinds takes them out again, by hand or
 * through a scoped helper. A kind left behind would show up in the exact lists that another test
 * compares.
 */
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "VTSSHTunnelModel.h"

#include <gtest/gtest.h>

namespace {

// Replaces the removal with a counter, so a test can read how often each kind was reached. The
// override does not call the base, so calling it on one kind changes that kind's count alone.
class CountingKind : public SQLRecentConnectionClass
{
public:
    using SQLRecentConnectionClass::SQLRecentConnectionClass;
    // Mutable because the removal is const and kinds are held through pointers to const.
    mutable int removals = 0;
    void removeAllRecentConnections() const override { ++removals; }
};

// A kind that brings no removal of its own: the base must not start over through it.
class SilentKind : public SQLRecentConnectionClass
{
public:
    using SQLRecentConnectionClass::SQLRecentConnectionClass;
};

// Registers kinds for one test and takes them out again.
class Registered
{
public:
    // Returns the concrete type, so a test can read members such as the counter. Without a parent
    // the kind sits directly below the base.
    template<typename Kind>
    std::shared_ptr<Kind> add(std::shared_ptr<const SQLRecentConnectionClass> parent = {})
    {
        auto kind = std::make_shared<Kind>(std::move(parent));
        SQLRecentConnection::registerConnectionClass(kind);
        m_kinds.push_back(kind);
        return kind;
    }
    // Runs on an early return from a failed ASSERT too. The list still owns the kinds during the
    // loop, so the raw pointers passed on stay valid.
    ~Registered()
    {
        for (const auto& kind : m_kinds)
            SQLRecentConnection::unregisterConnectionClass(kind.get());
    }

private:
    std::vector<std::shared_ptr<const SQLRecentConnectionClass>> m_kinds;
};

class PlainRecord : public SQLRecentConnection
{
public:
    // Declaring the copy constructor suppresses the implicit default one, so it has to be asked
    // for.
    PlainRecord() = default;
    PlainRecord(const PlainRecord& other) = default;
};

} // namespace

TEST(SQLRecentConnection, RemoveAllReachesEveryRegisteredKind)
{
    SQLRecentConnection::removeAllRecentConnections(); // nothing registered: nothing happens
    auto first = std::make_shared<CountingKind>();
    auto second = std::make_shared<CountingKind>();
    SQLRecentConnection::registerConnectionClass(first);
    SQLRecentConnection::registerConnectionClass(second);
    SQLRecentConnection::registerConnectionClass(first); // a second registration is ignored
    SQLRecentConnection::removeAllRecentConnections();
    EXPECT_EQ(first->removals, 1);
    EXPECT_EQ(second->removals, 1);
    // One call must undo both registrations of this kind; an entry left over would raise its count
    // to 2 in the next removal.
    SQLRecentConnection::unregisterConnectionClass(first.get());
    SQLRecentConnection::unregisterConnectionClass(second.get());
    SQLRecentConnection::removeAllRecentConnections();
    EXPECT_EQ(first->removals, 1);
}

TEST(SQLRecentConnection, RemoveAllReachesSubKindsAndNeverStartsOverThroughAKind)
{
    Registered registered;
    auto first = registered.add<CountingKind>();
    auto silent = registered.add<SilentKind>();
    auto second = registered.add<CountingKind>();
    // Sub-kinds are registered in their own right, so each must be reached once and not a second
    // time through its parent.
    auto subKind = registered.add<CountingKind>(first);
    auto underSilent = registered.add<CountingKind>(silent);

    SQLRecentConnection::removeAllRecentConnections();
    EXPECT_EQ(first->removals, 1);
    EXPECT_EQ(second->removals, 1);
    EXPECT_EQ(subKind->removals, 1);
    EXPECT_EQ(underSilent->removals, 1) << "below a kind without its own removal too";

    // A kind's own removal touches its own records only.
    silent->removeAllRecentConnections();
    first->removeAllRecentConnections();
    // One call through the base and one on the kind itself make 2. The counts that stay at 1 also
    // show that the removal silent inherits did not go round the registered kinds.
    EXPECT_EQ(first->removals, 2);
    EXPECT_EQ(subKind->removals, 1);
    EXPECT_EQ(second->removals, 1);
}

TEST(SQLRecentConnection, SubclassQueryFollowsParentLinksAndNeverListsTheKindItself)
{
    Registered registered;
    auto first = registered.add<CountingKind>();
    auto second = registered.add<CountingKind>();
    auto child = registered.add<CountingKind>(first);
    auto grandChild = registered.add<CountingKind>(child);
    auto other = registered.add<CountingKind>(second);

    using Kinds = QList<std::shared_ptr<const SQLRecentConnectionClass>>;
    // grandChild names only child as its parent, yet is listed here because child in turn leads to
    // first. The lists compare in order, so the order of the add calls above matters.
    EXPECT_EQ(ClassGetSubclasses(first.get()), (Kinds{child, grandChild}));
    EXPECT_EQ(ClassGetSubclasses(child.get()), (Kinds{grandChild}));
    EXPECT_EQ(ClassGetSubclasses(grandChild.get()), Kinds{});
    EXPECT_EQ(ClassGetSubclasses(second.get()), (Kinds{other}));
    EXPECT_EQ(ClassGetSubclasses(nullptr), (Kinds{first, second, child, grandChild, other}))
        << "every kind refines the base, in registration order";
    EXPECT_TRUE(grandChild->refines(first.get()));
    EXPECT_FALSE(first->refines(first.get()));
    EXPECT_FALSE(first->refines(child.get()));
}

TEST(SQLRecentConnection, IconsAreTheApplicationIconAt32And256)
{
    const QIcon icon = SQLRecentConnection::iconLarge();
    ASSERT_FALSE(icon.isNull());
    // value(0) gives an invalid size for an empty list, so an icon without sizes fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(256, 256));
    EXPECT_EQ(CountingKind().iconLarge().availableSizes().value(0), QSize(256, 256));
    EXPECT_EQ(SQLRecentConnection::icon32().availableSizes().value(0), QSize(32, 32));
}

TEST(SQLRecentConnection, RecordsCopyIntoIndependentValues)
{
    PlainRecord record;
    record.setConnectionId(SQLRecentConnection::createConnectionId());
    record.setAlias(QStringLiteral("Production"));
    record.setServerHost(QStringLiteral("db1:5433"));
    record.setServerPort(5433);
    record.setUsername(QStringLiteral("ann"));
    record.setPassword(QStringLiteral("pw"));
    record.setRememberPassword(true);
    record.setConnectionSessionParameters({{QStringLiteral("timeout"), 5}});
    auto tunnel = std::make_shared<VTSSHTunnelModel>();
    tunnel->setSshHost(QStringLiteral("jump"));
    record.setSshTunnelDetails(tunnel);
    tunnel->setSshHost(QStringLiteral("changed after set"));

    PlainRecord copy(record);
    copy.sshTunnelDetails()->setSshHost(QStringLiteral("other"));
    copy.setPassword(QString());
    // Covers two kinds of sharing: a setter that kept the caller's tunnel would give "changed
    // after set" here, and a copy that shared the record's tunnel would give "other".
    EXPECT_EQ(record.sshTunnelDetails()->sshHost(), QStringLiteral("jump"));
    EXPECT_EQ(record.password(), QStringLiteral("pw"));
    EXPECT_EQ(copy.connectionId(), record.connectionId());
    // The port inside the host text stays there; it is neither split off nor merged with the port
    // set separately.
    EXPECT_EQ(copy.serverHost(), QStringLiteral("db1:5433"));
    EXPECT_EQ(copy.serverPort(), 5433u);
    EXPECT_TRUE(copy.rememberPassword());
    EXPECT_EQ(copy.connectionSessionParameters().value(QStringLiteral("timeout")).toInt(), 5);

    EXPECT_EQ(SQLRecentConnection::createConnectionId().size(), 36);
    EXPECT_NE(SQLRecentConnection::createConnectionId(), SQLRecentConnection::createConnectionId());
}
