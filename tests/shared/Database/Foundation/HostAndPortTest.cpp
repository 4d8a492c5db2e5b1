#include "FoundationTestSupport.h"
#include "VTNetBiosHelper.h"

namespace {

struct HostCase
{
    const char* server;
    quint64 initialPort;
    bool accepted;
    const char* host;
    quint64 port;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.server;
}

// The fake lookup knows two names; everything else fails the way nmblookup does,
// after printing the broadcast address it asked.
const QByteArray lookupScript = R"(
echo "querying $1 on 10.0.0.255"
case "$1" in
  db1) echo "10.0.0.7 db1<00>" ;;
  a) echo "10.0.0.8 a<00>" ;;
  *) echo "name_query failed to find name $1" ;;
esac)";

} // namespace

class HostAndPortTest : public ::testing::TestWithParam<HostCase>
{
protected:
    FakeNetBiosLookup lookup{lookupScript};
};

TEST_P(HostAndPortTest, SplitsServerText)
{
    const HostCase& c = GetParam();
    PortDetails details;
    QString host = QStringLiteral("unchanged");
    quint64 port = c.initialPort;
    EXPECT_EQ(details.getHost(&host, &port, QString::fromUtf8(c.server)), c.accepted);
    EXPECT_EQ(host, QString::fromUtf8(c.host));
    EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAndPortTest,
    ::testing::Values(
        // A name without a dot is a NetBIOS name and is resolved.
        HostCase{"db1:5433", 0, true, "10.0.0.7", 5433},
        HostCase{"10.0.0.5,1433", 0, true, "10.0.0.5", 1433},
        HostCase{"db.example.org", 0, true, "db.example.org", 5432},
        // :0 means the default port.
        HostCase{"db.example.org:0", 0, true, "db.example.org", 5432},
        // Every occurrence of the matched separator and digits goes.
        HostCase{"a:1:1", 0, true, "10.0.0.8", 1},
        // Only the first port counts; the second stays in the host text.
        HostCase{"x.org:5433:5434", 0, true, "x.org:5434", 5433},
        // A caller's non-zero port survives when the text has none.
        HostCase{"db.example.org", 3306, true, "db.example.org", 3306},
        HostCase{"localhost", 0, true, "127.0.0.1", 5432},
        // An unresolvable name stays as typed, never the broadcast address.
        HostCase{"nosuchname:1", 0, true, "nosuchname", 1},
        // Ports beyond the TCP range are refused.
        HostCase{"db.example.org:65536", 0, false, "unchanged", 0},
        HostCase{"db.example.org:99999999999999999999999", 7, false, "unchanged", 7},
        HostCase{"db.example.org:65535", 0, true, "db.example.org", 65535}));

TEST(HostAndPort, BaseClassWithoutDefaultPortRaisesOnlyWhenItIsNeeded)
{
    FakeNetBiosLookup lookup("exit 1");
    MinimalDetails details;
    QString host;
    quint64 port = 0;
    EXPECT_TRUE(details.getHost(&host, &port, QStringLiteral("h.org:10")));
    EXPECT_EQ(port, 10u);
    port = 0;
    expectMustOverride([&] { details.getHost(&host, &port, QStringLiteral("h.org")); }, QStringLiteral("defaultPort"));
}
