/*
 * Checks how the program decides whether a D-Bus session bus can be reached, and what the keychain
 * store does when there is none. The cases steer the code purely through two environment
 * variables, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR, which a scoped guard sets and puts
 * back. A bus in the runtime folder is imitated by a bare socket file named "bus". The keychain
 * test runs the same store first without a bus and then, if a Secret Service answers, with the
 * real one.
 */
#include "TestSupport.h"
#include "VTKeychainStringStore.h"
#include "VTSessionBus.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets (or with nullopt removes) an environment variable for the life of the object.
class EnvironmentValue
{
public:
    // The old value has to be saved in the initialiser list, before set() overwrites it. An unset
    // variable is kept as nullopt and an empty one as an empty array, so the destructor can
    // restore either state exactly.
    EnvironmentValue(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~EnvironmentValue() { set(m_saved); }
    // A copy would restore the variable a second time, possibly after another guard had changed
    // it.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // Only the pointer is held, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// A listening Unix socket at `path`, as a running bus has.
bool makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Zeroing the whole structure also supplies the terminating zero of the path, which the memcpy
    // below does not copy.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // With >= one byte stays free for the terminating zero: where sun_path has 108 bytes, a path
    // of 107 fits and one of 108 is refused.
    if (size_t(encoded.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Binding alone creates the socket file. There is no listen() here, so the result serves a
    // check that looks for a socket but could not take a connection. Binding fails if the path
    // already exists.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd); // the socket file stays
    return bound;
}

} // namespace

TEST(VTSessionBus, AnAddressOrTheStandardSocketMakeTheBusReachable)
{
    QTemporaryDir withSocket;
    ASSERT_TRUE(makeSocket(withSocket.filePath(QStringLiteral("bus"))));
    QTemporaryDir withFile;
    QFile plain(withFile.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QTemporaryDir empty;

    struct Case
    {
        const char* what;
        std::optional<QByteArray> address;
        std::optional<QByteArray> runtime;
        bool reachable;
        bool disabled; // whether disableAutolaunchWhenAbsent() sets the disabled address
    };
    // An address in the variable decides first, so "/nowhere/bus" counts as reachable although
    // nothing exists there. Without an address, or with an empty one, it is the runtime folder
    // that counts, and "bus" in it must be a socket: the plain file gives reachable false and
    // disabled true. The "disabled:" row is unreachable yet returns false, since there is nothing
    // left to change.
    const Case cases[] = {
        {"an address", QByteArray("unix:path=/nowhere/bus"), std::nullopt, true, false},
        {"an address and a runtime folder without a bus", QByteArray("unix:path=/nowhere/bus"), empty.path().toUtf8(), true, false},
        {"the disabled address", QByteArray("disabled:"), std::nullopt, false, false},
        {"no address, the standard socket", std::nullopt, withSocket.path().toUtf8(), true, false},
        {"an empty address, the standard socket", QByteArray(), withSocket.path().toUtf8(), true, false},
        {"no address, a plain file where the socket goes", std::nullopt, withFile.path().toUtf8(), false, true},
        {"no address, a runtime folder without a bus", std::nullopt, empty.path().toUtf8(), false, true},
        {"no address, no runtime folder", std::nullopt, std::nullopt, false, true},
        {"an empty address, no runtime folder", QByteArray(), std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both guards live for one round of the loop, so each case starts from the environment the
        // test program was given.
        EnvironmentValue address("DBUS_SESSION_BUS_ADDRESS", c.address);
        EnvironmentValue runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(VTSessionBus::isReachable(), c.reachable);
        // Must be read before the next call, which may replace the address. When nothing is
        // disabled the variable has to keep this value.
        const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(VTSessionBus::disableAutolaunchWhenAbsent(), c.disabled);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.disabled ? QByteArray("disabled:") : before);
        // Once the disabled address has been set, a second look must find no bus.
        EXPECT_FALSE(VTSessionBus::isReachable() && c.disabled);
    }
}

// Without a bus the keychain answers at once that it has no back end, and connects to
// nothing; each call looks again, so a bus that is there later is used.
TEST(VTSessionBus, WithoutABusTheKeychainFailsAtOnceAndLooksAgainEachTime)
{
    // Created outside the block below, so one and the same store meets both environments; a store
    // that remembered its first answer would fail the last check.
    const VTKeychainStringStore store(QStringLiteral("com.veltrano.tabulo.tests"));
    const QString key = QStringLiteral("test-no-bus");
    // Stays empty, so the runtime folder offers no "bus" socket either.
    QTemporaryDir runtimeFolder;
    {
        EnvironmentValue address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        EnvironmentValue runtime("XDG_RUNTIME_DIR", runtimeFolder.path().toUtf8());
        VTError error;
        EXPECT_TRUE(store.stringForKey(key, &error).isNull());
        EXPECT_EQ(error.code(), VTKeychainStringStore::NoBackendAvailable);
        VTError writeError;
        EXPECT_FALSE(store.setString(QStringLiteral("value"), key, &writeError));
        EXPECT_EQ(writeError.code(), VTKeychainStringStore::NoBackendAvailable);
        VTError removeError;
        EXPECT_FALSE(store.removeItemForKey(key, &removeError));
        EXPECT_EQ(removeError.code(), VTKeychainStringStore::NoBackendAvailable);
        EXPECT_FALSE(removeError.localizedDescription().isEmpty());
    }
    // Has to come after the block above, whose end restores the real environment; inside it no
    // service could be found.
    if (!TestSupport::secretServiceAvailable())
        GTEST_SKIP() << "no Secret Service on the session bus (run the tests through ./test.sh)";
    // A different error for the same key shows that the store now got through: the entry is
    // missing, not the back end.
    VTError error;
    EXPECT_TRUE(store.stringForKey(key, &error).isNull());
    EXPECT_EQ(error.code(), VTKeychainStringStore::EntryNotFound) << "the bus is asked once it is there";
}
