// What a tunnel decides before, or without, talking to an SSH server: resolving and
// connecting, keyboard-interactive answers, and the host-key check against the
// known-hosts file and the trusted keys.
#include "LogRecorder.h"
#include "TunnelTestSupport.h"
#include "VTException.h"
#include "VTSSHTunnel.h"
#include "VTUserDefaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <libssh2.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TunnelTestSupport;

namespace {

// One call made to the stub resolver. The service field shows how the tunnel turned its numeric
// port into text.
struct RecordedResolution
{
    QString host;
    QString service;
};

// Builds a stub that replaces name lookup, so the tests need no DNS. The stub keeps the raw calls
// pointer, so the list must outlive the tunnel; each test declares it first for that reason. The
// addresses are copied into the lambda. The out list is overwritten even when succeed is false,
// which lets a test separate the result flag from the list contents.
VTSSHTunnel::Resolver recordingResolver(QList<RecordedResolution>* calls, bool succeed,
                                        QList<QByteArray> addresses = {})
{
    return [calls, succeed, addresses](const QString& host, const QString& service, QList<QByteArray>* out) {
        calls->append({host, service});
        *out = addresses;
        return succeed;
    };
}

} // namespace

// The stub reports failure, so connect() stops before any socket is opened. The port reaches the
// resolver as decimal text, 2222 becoming "2222", and the host is looked up exactly once. A failed
// connect leaves the local port at 0.
TEST(TunnelWithoutServer, ResolutionFailureNamesTheHost)
{
    QList<RecordedResolution> calls;
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("jump.invalid"));
    tunnel.setSshPort(2222);
    tunnel.setResolver(recordingResolver(&calls, false));
    EXPECT_FALSE(tunnel.connect());
    EXPECT_EQ(tunnel.error().domain(), VTSSHTunnel::ErrorDomain);
    EXPECT_EQ(tunnel.error().code(), 0);
    EXPECT_EQ(tunnel.error().localizedDescription(), QStringLiteral("(SSH) Failed to resolve ssh host name for jump.invalid"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().host, QStringLiteral("jump.invalid"));
    EXPECT_EQ(calls.first().service, QStringLiteral("2222"));
    EXPECT_EQ(tunnel.localPort(), 0);
}

// No port is set here, yet sshPort() already reads 22 and the resolver receives "22", so the
// default applies to the getter and the lookup alike.
TEST(TunnelWithoutServer, PortZeroIsResolvedAsTwentyTwo)
{
    QList<RecordedResolution> calls;
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("jump.invalid"));
    tunnel.setResolver(recordingResolver(&calls, false));
    EXPECT_EQ(tunnel.sshPort(), 22u);
    EXPECT_FALSE(tunnel.connect());
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().service, QStringLiteral("22"));
}

// The resolver returns true but hands back nothing to connect to. The user must see the same
// message as for a failed lookup, not a connect error about an address that never existed.
TEST(TunnelWithoutServer, AnEmptyAddressListIsAResolutionFailure)
{
    QList<RecordedResolution> calls;
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("nowhere.invalid"));
    tunnel.setResolver(recordingResolver(&calls, true));
    EXPECT_FALSE(tunnel.connect());
    EXPECT_EQ(tunnel.error().localizedDescription(), QStringLiteral("(SSH) Failed to resolve ssh host name for nowhere.invalid"));
}

// No stub is installed, so the tunnel's own resolver handles the numeric address.
TEST(TunnelWithoutServer, ClosedLoopbackPortGivesTheConnectError)
{
    const quint16 port = closedLoopbackPort();
    // A result of 0 would name no closed port, and the refused connection expected below would
    // mean nothing.
    ASSERT_NE(port, 0);
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("127.0.0.1"));
    tunnel.setSshPort(port);
    EXPECT_FALSE(tunnel.connect());
    EXPECT_EQ(tunnel.error().localizedDescription(),
              QStringLiteral("(SSH) Failed to connect to remote socket 127.0.0.1:%1, with error code -1.").arg(port));
}

// The list holds a real address, a single byte too short to be a socket address, and another real
// address. One bad entry must neither end the loop nor change the final error.
TEST(TunnelWithoutServer, EveryResolvedAddressIsTriedBeforeTheConnectError)
{
    const quint16 port = closedLoopbackPort();
    LogRecorder log;
    QList<RecordedResolution> calls;
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("db.invalid"));
    tunnel.setSshPort(port);
    tunnel.setResolver(recordingResolver(&calls, true,
                                         {socketAddress("127.0.0.2", port), QByteArray("x"),
                                          socketAddress("127.0.0.1", port)}));
    EXPECT_FALSE(tunnel.connect());
    EXPECT_EQ(tunnel.error().localizedDescription(),
              QStringLiteral("(SSH) Failed to connect to remote socket db.invalid:%1, with error code -1.").arg(port));
    // The unusable entry is passed over; both real addresses were tried.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("SSH could not connect to address")),
              (QStringList{QStringLiteral("SSH could not connect to address 1 of db.invalid."),
                           QStringLiteral("SSH could not connect to address 3 of db.invalid.")}));
}

// Separates two failures: an address for which no socket can be made, and a socket that was made
// but could not connect. Here the first kind is all there is, so the error speaks of the socket
// and names neither host nor port.
TEST(TunnelWithoutServer, AddressesOfNoUsableFamilyGiveTheSocketError)
{
    QList<RecordedResolution> calls;
    VTSSHTunnel tunnel;
    tunnel.setSshHostName(QStringLiteral("db.invalid"));
    sockaddr bogus{};
    // A value above AF_MAX lies outside the address families the system headers define, so a
    // socket for it cannot be created.
    bogus.sa_family = AF_MAX + 1;
    tunnel.setResolver(
        recordingResolver(&calls, true, {QByteArray(reinterpret_cast<const char*>(&bogus), sizeof bogus)}));
    EXPECT_FALSE(tunnel.connect());
    EXPECT_EQ(tunnel.error().localizedDescription(), QStringLiteral("(SSH) Failed to create remote socket."));
}

// Disconnecting must work with no session or socket in place, and a second time in a row, without
// leaving an error behind.
TEST(TunnelWithoutServer, DisconnectBeforeAnyConnectIsHarmless)
{
    VTSSHTunnel tunnel;
    tunnel.disconnect();
    tunnel.disconnect();
    EXPECT_FALSE(tunnel.error().isSet());
}

namespace {

// One row of the prompt table. The rows are filled by position, so a new or moved field means
// changing every row.
struct PromptCase
{
    const char* name;
    QStringList prompts;
    QString password;         // the tunnel's password before the prompts
    QString delegatePassword; // what the delegate answers for a password
    QStringList delegateAnswers;
    bool withDelegate;
    // One entry for each prompt. Null means the slot was left untouched, while an empty but
    // non-null entry means an empty answer was given.
    QList<QByteArray> expectedAnswers; // null entries: no answer given
    // User names for which the delegate was asked for a password, in order.
    QStringList expectedPasswordRequests;
    // One inner list per request to the delegate, holding all prompts of that request together.
    QList<QStringList> expectedPromptRequests;
    // Differs from the password field when the delegate supplied one, since the tunnel keeps what
    // was typed.
    QString expectedPasswordAfter;
};

} // namespace

// The callback gets fabricated libssh2 prompts and must fill libssh2's answer slots with
// malloc'd copies, exactly where an answer belongs.
TEST(TunnelWithoutServer, KeyboardInteractiveCallbackAnswersFabricatedPrompts)
{
    const QString me = QStringLiteral("me");
    const QString code = QStringLiteral("Verification code: ");
    // A lone prompt that starts with "password", in either case, takes the stored password, or the
    // delegate's if none is stored. "Pass: " has 6 characters, fewer than the 8 of the word, so it
    // goes to the delegate's prompt handling. With two prompts both go there too, even though the
    // first is "Password: ": the expected answers are "secret" and "654321", and the stored "pw"
    // is not used.
    const QList<PromptCase> cases{
        {"no prompts", {}, QStringLiteral("pw"), {}, {QStringLiteral("x")}, true, {}, {}, {}, QStringLiteral("pw")},
        {"password prompt answered with the password", {QStringLiteral("Password: ")}, QStringLiteral("pw"), {}, {},
         true, {"pw"}, {}, {}, QStringLiteral("pw")},
        {"any case", {QStringLiteral("PASSWORD for me@host:")}, QStringLiteral("pw"), {}, {}, true, {"pw"}, {}, {},
         QStringLiteral("pw")},
        {"password asked from the delegate and kept", {QStringLiteral("password:")}, QString(),
         QStringLiteral("typed"), {}, true, {"typed"}, {me}, {}, QStringLiteral("typed")},
        {"a nil password is the empty answer", {QStringLiteral("Password: ")}, QString(), QString(), {}, true, {""},
         {me}, {}, QString()},
        {"no delegate and no password", {QStringLiteral("Password: ")}, QString(), {}, {}, false, {""}, {}, {},
         QString()},
        {"shorter than the word goes to the prompts", {QStringLiteral("Pass: ")}, QStringLiteral("pw"), {},
         {QStringLiteral("answer")}, true, {"answer"}, {}, {{QStringLiteral("Pass: ")}}, QStringLiteral("pw")},
        {"a code goes to the prompts", {code}, QStringLiteral("pw"), {}, {QStringLiteral("123456")}, true,
         {"123456"}, {}, {{code}}, QStringLiteral("pw")},
        {"two prompts, both answered in order", {QStringLiteral("Password: "), code}, QStringLiteral("pw"), {},
         {QStringLiteral("secret"), QStringLiteral("654321")}, true, {"secret", "654321"}, {},
         {{QStringLiteral("Password: "), code}}, QStringLiteral("pw")},
        {"fewer answers than prompts", {QStringLiteral("First: "), code}, {}, {}, {QStringLiteral("one")}, true,
         {"one", QByteArray()}, {}, {{QStringLiteral("First: "), code}}, QString()},
        {"an empty answer list answers nothing", {code}, {}, {}, {}, true, {QByteArray()}, {}, {{code}}, QString()},
        {"no delegate answers nothing", {code}, {}, {}, {}, false, {QByteArray()}, {}, {}, QString()},
        {"answers are UTF-8", {code}, {}, {}, {QStringLiteral("pässwörd ✓")}, true,
         {QStringLiteral("pässwörd ✓").toUtf8()}, {}, {{code}}, QString()},
    };
    // Delegate and tunnel are rebuilt for each row, so recorded requests and a kept password
    // cannot leak into the next. The delegate is declared first and so outlives the tunnel that
    // points to it.
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDelegate delegate;
        delegate.password = c.delegatePassword;
        delegate.answers = c.delegateAnswers;
        VTSSHTunnel tunnel;
        tunnel.setSshUsername(me);
        tunnel.setSshPassword(c.password);
        if (c.withDelegate)
            tunnel.setTunnelDelegate(&delegate);

        // Owns the bytes that the prompt structs point into. It is filled completely before any
        // pointer is taken, because growing the list or dropping it before the callback returns
        // could leave those pointers dangling.
        QList<QByteArray> promptBytes;
        for (const QString& prompt : c.prompts)
            promptBytes << prompt.toUtf8();
        std::vector<LIBSSH2_USERAUTH_KBDINT_PROMPT> prompts(size_t(promptBytes.size()));
        for (size_t i = 0; i < prompts.size(); ++i) {
            prompts[i].text = promptBytes[qsizetype(i)].data();
            prompts[i].length = unsigned(promptBytes[qsizetype(i)].size());
            prompts[i].echo = 0;
        }
        // One slot more than there are prompts. The spare starts out null and must still be null
        // afterwards, which exposes a write past the end. It also gives the row without prompts a
        // valid array.
        std::vector<LIBSSH2_USERAUTH_KBDINT_RESPONSE> responses(prompts.size() + 1, {nullptr, 0});
        // libssh2 passes its callbacks the address of the session's user pointer, not the pointer
        // itself. The call therefore takes &abstract, and the callback reaches the tunnel through
        // one more dereference.
        void* abstract = &tunnel;
        VTSSHTunnel::handleKeyboardInteractiveAuthentication("", 0, "", 0, int(prompts.size()), prompts.data(),
                                                             responses.data(), &abstract);

        QList<QByteArray> answers;
        for (size_t i = 0; i < prompts.size(); ++i) {
            // The length comes from the response, not from a terminator. A non-null text of length
            // 0 gives an empty, non-null array, which keeps "answered with nothing" apart from
            // "not answered".
            answers << (responses[i].text ? QByteArray(responses[i].text, responses[i].length) : QByteArray());
            // The test stands in libssh2's place and owns the answers once the callback returns.
            // They must come from malloc for this to be valid; freeing a null slot does nothing.
            std::free(responses[i].text);
        }
        EXPECT_EQ(responses.back().text, nullptr) << "nothing is written past the prompts";
        // Fatal on purpose, since the loop below indexes both lists with the same counter.
        ASSERT_EQ(answers.size(), c.expectedAnswers.size());
        for (qsizetype i = 0; i < answers.size(); ++i) {
            // QByteArray's equality treats null and empty as the same, so the next check alone
            // would accept a missing answer where an empty one is due.
            EXPECT_EQ(answers[i].isNull(), c.expectedAnswers[i].isNull()) << "answer " << i;
            EXPECT_EQ(answers[i], c.expectedAnswers[i]) << "answer " << i;
        }
        EXPECT_EQ(delegate.passwordRequests(), c.expectedPasswordRequests);
        EXPECT_EQ(delegate.promptRequests(), c.expectedPromptRequests);
        EXPECT_EQ(tunnel.sshPassword(), c.expectedPasswordAfter);
    }
}

// The user pointer is null, as for a session with no tunnel attached. The callback must return
// with the slot untouched instead of dereferencing it.
TEST(TunnelWithoutServer, KeyboardInteractiveCallbackWithoutTunnelAnswersNothing)
{
    QByteArray text("Password: ");
    LIBSSH2_USERAUTH_KBDINT_PROMPT prompt{text.data(), unsigned(text.size()), 0};
    LIBSSH2_USERAUTH_KBDINT_RESPONSE response{nullptr, 0};
    void* abstract = nullptr;
    VTSSHTunnel::handleKeyboardInteractiveAuthentication("", 0, "", 0, 1, &prompt, &response, &abstract);
    EXPECT_EQ(response.text, nullptr);
}

// Host keys: the known-hosts file, then the trusted keys.
class HostKeyCheck : public ::testing::Test
{
protected:
    // Holds the .ssh/known_hosts file that the tests write. GoogleTest builds a new fixture for
    // each test, so each one gets its own.
    PrivateHome home;
    // Made up bytes: the check compares keys, it does not parse them.
    const QByteArray key = QByteArray::fromHex("0000000b7373682d6564323535313900000020") + QByteArray(32, '\x11');
    // Shares its leading bytes and its length with key and differs only in the last 32 bytes, so a
    // comparison that looked at the length or the start alone would take the two for equal.
    const QByteArray otherKey = QByteArray::fromHex("0000000b7373682d6564323535313900000020") + QByteArray(32, '\x22');
    const QString host = QStringLiteral("jump.example.org");

    // Builds one known-hosts entry: name, key type and Base64 of the key. The type is independent
    // of the blob, so a test can label the same bytes with another type.
    [[nodiscard]] QString line(const QString& name, const QByteArray& blob,
                               const char* type = "ssh-ed25519") const
    {
        return QStringLiteral("%1 %2 %3").arg(name, QLatin1String(type), QString::fromLatin1(blob.toBase64()));
    }
};

// The error parameter is mandatory because a refusal is explained only through it. The check must
// throw before it judges the key; returning normally is recorded as a failure.
TEST_F(HostKeyCheck, NullErrorOutParameterAsserts)
{
    try {
        (void)VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 22, nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("outError cannot be nil."));
    }
}

// With neither a file entry nor a trusted key, the check refuses but hands back what is needed to
// ask the user: the raw key, which addKey() can store, and its fingerprint.
TEST_F(HostKeyCheck, UnknownKeyGivesTheQuestionWithFingerprintAndKey)
{
    LogRecorder log;
    VTError error;
    EXPECT_FALSE(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 22, &error));
    EXPECT_EQ(error.domain(), VTSSHTunnel::ErrorDomain);
    EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyNotVerifiedErrorCode);
    // Pins the number itself, because the table of known-hosts cases below compares against plain
    // 1024.
    EXPECT_EQ(error.code(), 1024);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("SSH server host key / fingerprint could not be verified."));
    EXPECT_EQ(error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), key);
    const QString fingerprint = error.userInfo().value(VTSSHTunnel::FingerprintKey).toString();
    EXPECT_EQ(fingerprint, VTSSHTunnel::fingerprint(key));
    // Recomputes the fingerprint without the tunnel's helper, which fixes the format: 16 MD5 bytes
    // as 32 hex digits with 15 colons between them, 47 characters in all.
    EXPECT_EQ(fingerprint, QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex(':')));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Fingerprint: ") + fingerprint));
}

// Storing and looking up must normalise the port in the same way, or a key trusted under port 0
// would be asked about again under port 22.
TEST_F(HostKeyCheck, TrustedKeysAreFoundUnderPortTwentyTwoForPortZero)
{
    VTSSHTunnel::addKey(key, host, 0);
    EXPECT_EQ(VTSSHTunnel::keyForHost(host, 22), key);
    EXPECT_EQ(VTSSHTunnel::keyForHost(host, 0), key);
    EXPECT_TRUE(VTSSHTunnel::keyForHost(host, 2222).isNull());
    const QVariantMap stored =
        VTUserDefaults::standardUserDefaults().dictionaryForKey(VTSSHTunnel::KnownHostsDefaultsKey);
    // Looks at the saved dictionary directly: port 0 was written as "host:22", with no second
    // entry ending in ":0".
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("jump.example.org:22")});

    VTError error;
    EXPECT_TRUE(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 0, &error));
    EXPECT_TRUE(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 22, &error));
    // Both accepted checks shared this error, and neither may have set it.
    EXPECT_FALSE(error.isSet());
}

// A different key for an endpoint that already has a trusted one gets its own error code, so a
// caller can tell it from a host seen for the first time.
TEST_F(HostKeyCheck, ATrustedKeyThatChangedIsNeverAFirstVisit)
{
    VTSSHTunnel::addKey(key, host, 2222);
    VTError error;
    EXPECT_FALSE(VTSSHTunnel::checkHostKey(otherKey, VTSSHTunnel::HostKeyType::ED25519, host, 2222, &error));
    EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyChangedErrorCode);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("SSH server host key has changed since it was trusted."));
    // The error carries the key that was offered, not the one stored earlier, and the fingerprint
    // belongs to that same key.
    EXPECT_EQ(error.userInfo().value(VTSSHTunnel::HostDataKey).toByteArray(), otherKey);
    EXPECT_EQ(error.userInfo().value(VTSSHTunnel::FingerprintKey).toString(), VTSSHTunnel::fingerprint(otherKey));
    // Another port of the same host is another server.
    EXPECT_FALSE(VTSSHTunnel::checkHostKey(otherKey, VTSSHTunnel::HostKeyType::ED25519, host, 22, &error));
    // The error still held the changed-key code from the first check, so this also shows that a
    // later refusal replaces it.
    EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyNotVerifiedErrorCode);
}

// No key is trusted in this test, so the file alone decides. A matching entry accepts, an entry
// for the host with other bytes gives 1028, and a file that says nothing about the host falls
// through to the empty trusted keys and gives 1024.
TEST_F(HostKeyCheck, KnownHostsLinesDecideBeforeTheTrustedKeys)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        quint32 port;
        bool accepted;
        // Read only for refused rows; accepted rows carry 0 as a filler.
        qint64 errorCode;
    };
    // Entries for a port other than 22 are filed under a name that includes the port, so the plain
    // host name would not match at 2222.
    const QString at2222 = knownHostsName(host, 2222);
    // Compare the two rows with unusual types: the offered key is ED25519, yet an "ssh-rsa" entry
    // for the host still counts as a mismatch, 1028. An "ssh-unknown" entry is ignored as if
    // absent, giving 1024.
    const QList<Case> cases{
        {"plain name, port 22", {line(host, key)}, 22, true, 0},
        {"plain name, port 0", {line(host, key)}, 0, true, 0},
        {"hashed name", {line(hashedHostName(host), key)}, 22, true, 0},
        {"bracketed name and port", {line(at2222, key)}, 2222, true, 0},
        {"hashed bracketed name", {line(hashedHostName(at2222), key)}, 2222, true, 0},
        {"another key", {line(host, otherKey)}, 22, false, 1028},
        {"another key, hashed", {line(hashedHostName(host), otherKey)}, 22, false, 1028},
        {"another host", {line(QStringLiteral("other.example.org"), key)}, 22, false, 1024},
        {"a key of another type is a changed key", {line(host, otherKey, "ssh-rsa")}, 22, false, 1028},
        {"a key type OpenSSH does not know is passed over", {line(host, otherKey, "ssh-unknown")}, 22, false, 1024},
        {"lines that hold no plain key are passed over",
         {QStringLiteral("# comment"), QStringLiteral("@cert-authority *.example.org ssh-ed25519 AAAA"),
          QStringLiteral("garbage"), line(host, key)},
         22,
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous row's file. If entries piled up, the good key of the first row
        // would make later refusals pass.
        ASSERT_TRUE(home.writeKnownHosts(c.lines));
        VTError error;
        EXPECT_EQ(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, c.port, &error), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error.code(), c.errorCode);
        }
    }
}

// The two sources disagree: the key was trusted earlier, but the file records another one for the
// host. The file is consulted first and its mismatch is final, so the trusted entry cannot
// override it.
TEST_F(HostKeyCheck, AKnownHostsMismatchWinsOverATrustedKey)
{
    VTSSHTunnel::addKey(key, host, 22);
    ASSERT_TRUE(home.writeKnownHosts({line(host, otherKey)}));
    LogRecorder log;
    VTError error;
    EXPECT_FALSE(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 22, &error));
    EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyMismatchErrorCode);
    EXPECT_TRUE(log.messages().contains(
        QStringLiteral("Failed to connect to the SSH server because the key in the known_hosts file doesn't match.")));
}

// Trusting a new host must be saved in the user defaults alone. The check and addKey() both run
// for a host the file does not list, the moment at which an SSH client would normally append a
// line.
TEST_F(HostKeyCheck, TheKnownHostsFileIsOnlyRead)
{
    ASSERT_TRUE(home.writeKnownHosts({line(host, otherKey)}));
    QFile file(home.path() + QStringLiteral("/.ssh/known_hosts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closing matters: opening again starts at position 0, so the second readAll() returns the
    // whole file as it is then.
    file.close();
    VTError error;
    (void)VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, QStringLiteral("new.example.org"), 22,
                                    &error);
    VTSSHTunnel::addKey(key, QStringLiteral("new.example.org"), 22);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

namespace {

// Returns 0 to maxLength bytes of any value, zero included. The upper bound of bounded() is
// exclusive, hence the + 1: a maximum of 40 calls bounded(41), giving 0 to 40. The buffer starts
// uninitialised, and the loop fills every byte.
QByteArray randomBytes(QRandomGenerator& random, int maxLength)
{
    QByteArray bytes(random.bounded(maxLength + 1), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

// Prompts come from the server: any bytes, any number. Every answer lands in its own slot
// with its exact UTF-8 length, and nothing is written past the prompts.
TEST(TunnelWithoutServer, RandomPromptsGetWellFormedAnswers)
{
    // The fixed seed repeats the same sequence on every run, so the round number in a failure
    // message is enough to reproduce it.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Gives 0 to 5 prompts; zero is a legal request too.
        const int promptCount = random.bounded(6);
        QList<QByteArray> texts;
        for (int i = 0; i < promptCount; ++i) {
            QByteArray text = randomBytes(random, 40);
            // Random bytes would hardly ever spell the word, so about one prompt in four gets it
            // in front to reach the password path as well.
            if (random.bounded(4) == 0)
                text.prepend("Password");
            texts << text;
        }
        ScriptedDelegate delegate;
        // Decoding replaces invalid sequences with U+FFFD, so the delegate returns proper text
        // however odd the bytes were.
        delegate.password = QString::fromUtf8(randomBytes(random, 12));
        // Up to 7 answers meet at most 5 prompts, which covers too few, exactly enough and too
        // many.
        for (int i = random.bounded(8); i > 0; --i)
            delegate.answers << QString::fromUtf8(randomBytes(random, 12));
        VTSSHTunnel tunnel;
        if (random.bounded(2))
            tunnel.setTunnelDelegate(&delegate);

        std::vector<LIBSSH2_USERAUTH_KBDINT_PROMPT> prompts(static_cast<size_t>(promptCount));
        for (int i = 0; i < promptCount; ++i)
            prompts[size_t(i)] = {texts[i].data(), unsigned(texts[i].size()), 0};
        std::vector<LIBSSH2_USERAUTH_KBDINT_RESPONSE> responses(size_t(promptCount) + 1, {nullptr, 0});
        void* abstract = &tunnel;
        VTSSHTunnel::handleKeyboardInteractiveAuthentication("", 0, "", 0, promptCount, prompts.data(),
                                                             responses.data(), &abstract);
        ASSERT_EQ(responses.back().text, nullptr) << "round " << round;
        for (int i = 0; i < promptCount; ++i) {
            LIBSSH2_USERAUTH_KBDINT_RESPONSE& response = responses[size_t(i)];
            if (response.text) {
                // Reads one byte past the stated length, so the callback must allocate length + 1
                // bytes and terminate the copy, although the length does not count the terminator.
                EXPECT_EQ(response.text[response.length], '\0') << "round " << round;
                // Decoding and encoding again gives the same bytes only for complete, valid UTF-8.
                // A length counted in characters instead of bytes could cut "ä" in half, and the
                // half would come back as U+FFFD.
                EXPECT_TRUE(QString::fromUtf8(response.text, response.length).toUtf8()
                            == QByteArray(response.text, response.length));
            }
            std::free(response.text);
        }
    }
}

// Whatever else the known-hosts file holds, the good line for the host is still found.
TEST_F(HostKeyCheck, MangledKnownHostsLinesNeitherStopTheReadingNorMatch)
{
    QRandomGenerator random(424242);
    const QString good = line(host, key);
    for (int round = 0; round < 300; ++round) {
        QStringList lines;
        // The lower bound is included and the upper is not, so there are 1 to 5 damaged lines,
        // each damaged 1 to 5 times.
        for (int i = random.bounded(1, 6); i > 0; --i) {
            // Starts from an entry with the right host but the wrong key, so a lightly damaged
            // line may still parse as a mismatch, the hardest neighbour for the good line.
            QByteArray mangled = line(host, otherKey).toUtf8();
            for (int cut = random.bounded(1, 6); cut > 0; --cut) {
                const int at = random.bounded(int(mangled.size()));
                switch (random.bounded(3)) {
                case 0:
                    // Starts at 1 so that no null byte is written; a newline is possible here and
                    // is dealt with below.
                    mangled[at] = char(random.bounded(1, 256));
                    break;
                case 1:
                    mangled.truncate(at);
                    break;
                default:
                    // Newlines and nulls among the inserted bytes become spaces, so the entry
                    // stays one line of text.
                    mangled.insert(at, randomBytes(random, 8).replace('\n', ' ').replace('\0', ' '));
                }
                // Truncating at 0 leaves nothing, and the next pass would ask for a random
                // position in an empty line.
                if (mangled.isEmpty())
                    break;
            }
            // Removes a newline that the byte replacement may have produced. Latin-1 maps each
            // byte to one character, so decoding loses none of the damage.
            lines << QString::fromLatin1(mangled.replace('\n', ' '));
        }
        // The + 1 allows the position after the last line, so the good entry may come first, in
        // between or last.
        lines.insert(random.bounded(int(lines.size()) + 1), good);
        ASSERT_TRUE(home.writeKnownHosts(lines));
        VTError error;
        // A mangled line that still names the host with another key loses to the good line.
        EXPECT_TRUE(VTSSHTunnel::checkHostKey(key, VTSSHTunnel::HostKeyType::ED25519, host, 22, &error))
            << "round " << round << ": " << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// As OpenSSH judges a known-hosts file, every key recorded for the host counts, whatever its
// type: the offered key is found among them, or the host's key has changed; for every type
// a server can offer.
TEST_F(HostKeyCheck, EveryKeyTypeCountsAsOpenSSHCountsIt)
{
    using Type = VTSSHTunnel::HostKeyType;
    // Pairs each type the tunnel names with its spelling in a known-hosts file.
    const QList<QPair<Type, const char*>> types{
        {Type::RSA, "ssh-rsa"},
        {Type::DSS, "ssh-dss"},
        {Type::ECDSA256, "ecdsa-sha2-nistp256"},
        {Type::ECDSA384, "ecdsa-sha2-nistp384"},
        {Type::ECDSA521, "ecdsa-sha2-nistp521"},
        {Type::ED25519, "ssh-ed25519"},
    };
    for (const auto& [type, name] : types) {
        SCOPED_TRACE(name);
        // Entries for the same host under the five remaining types, all with the wrong bytes.
        QStringList others;
        for (const auto& [otherType, otherName] : types) {
            if (otherType != type)
                others << line(host, otherKey, otherName);
        }
        VTError error;
        // The matching entry comes last, after five that disagree, so the check may not stop at
        // the first mismatch.
        ASSERT_TRUE(home.writeKnownHosts(others + QStringList{line(host, key, name)}));
        EXPECT_TRUE(VTSSHTunnel::checkHostKey(key, type, host, 22, &error));

        // Now no entry has the offered type. The host is still known by its other keys, so the
        // result is a mismatch, not a first visit.
        ASSERT_TRUE(home.writeKnownHosts(others));
        EXPECT_FALSE(VTSSHTunnel::checkHostKey(key, type, host, 22, &error));
        EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyMismatchErrorCode);

        // Clears the refusal just recorded; otherwise its equal code could satisfy the next check
        // even if nothing new were reported.
        error = VTError();
        ASSERT_TRUE(home.writeKnownHosts(others + QStringList{line(host, otherKey, name)}));
        EXPECT_FALSE(VTSSHTunnel::checkHostKey(key, type, host, 22, &error));
        EXPECT_EQ(error.code(), VTSSHTunnel::HostKeyMismatchErrorCode);
    }
    // The key's bytes decide, even of a type the tunnel does not name.
    VTError error;
    // The type is passed as Unknown while the file says "ssh-ed25519"; equal bytes are enough to
    // accept.
    ASSERT_TRUE(home.writeKnownHosts({line(host, key)}));
    EXPECT_TRUE(VTSSHTunnel::checkHostKey(key, Type::Unknown, host, 22, &error));
}
