/*
 * Checks the master password's stored form at two levels: the text record made from a password,
 * and the keychain item that holds it. The record tests call static functions only; they compare
 * records made with a low iteration count and feed in damaged variants of one valid record. The
 * keychain tests share the item under KeychainKey, so a test that depends on its content or
 * absence sets that state first and then builds a helper, which is expected to pick up what is
 * stored. A second helper built later plays the part of the next launch.
 */
#include "SystemTestSupport.h"
#include "VTMasterPasswordHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

namespace {

// Few iterations keep the format tests fast; the count travels with the record.
constexpr int FastIterations = 1000;

// One row of the malformed-record table. The name becomes part of the test's name, so it has to
// stay unique once its spaces are turned into underscores.
struct RecordCase
{
    const char* name;
    QString record;
};

// gtest finds this through the namespace of RecordCase, so the two have to stay together; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedRecordTest : public ::testing::TestWithParam<RecordCase>
{
};

// The key is derived once and kept, so the variants built by withPart all start from the same salt
// and key.
QString validRecord()
{
    static const QString record = VTMasterPasswordHelper::recordForPassword(QStringLiteral("s3cret"), FastIterations);
    return record;
}

// Splits the valid record at its dollar signs and swaps one part: 0 is the scheme, 1 the iteration
// count, 2 the salt and 3 the key. The index must exist, as assigning does not grow the list.
// withPart(1, "0") gives pbkdf2-sha256$0$ followed by the untouched salt and key.
QString withPart(int index, const QString& value)
{
    QStringList parts = validRecord().split(QLatin1Char('$'));
    parts[index] = value;
    return parts.join(QLatin1Char('$'));
}

} // namespace

TEST(MasterPasswordRecord, IsSaltedAndMatchesOnlyTheExactText)
{
    // Both records come from the same password, so only the salt can make them differ. Both must
    // still match, which takes a salt read back from the record.
    const QString a = validRecord();
    const QString b = VTMasterPasswordHelper::recordForPassword(QStringLiteral("s3cret"), FastIterations);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$"))) << a.toStdString();
    EXPECT_NE(a, b) << "each record has its own salt";
    EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(VTMasterPasswordHelper::isValidRecord(a));

    EXPECT_TRUE(VTMasterPasswordHelper::recordMatches(a, QStringLiteral("s3cret")));
    EXPECT_TRUE(VTMasterPasswordHelper::recordMatches(b, QStringLiteral("s3cret")));
    // Near misses: another letter case, a trailing space, a missing last letter, then null and
    // empty text.
    for (const QString& wrong : {QStringLiteral("S3cret"), QStringLiteral("s3cret "), QStringLiteral("s3cre"),
                                 QString(), QStringLiteral("")})
        EXPECT_FALSE(VTMasterPasswordHelper::recordMatches(a, wrong)) << wrong.toStdString();

    // Text outside ASCII has to survive the conversion to bytes, and letter case has to count
    // there too.
    const QString unicode = VTMasterPasswordHelper::recordForPassword(QStringLiteral("pässwört ✓"), FastIterations);
    EXPECT_TRUE(VTMasterPasswordHelper::recordMatches(unicode, QStringLiteral("pässwört ✓")));
    EXPECT_FALSE(VTMasterPasswordHelper::recordMatches(unicode, QStringLiteral("PÄSSWÖRT ✓")));
}

TEST(MasterPasswordRecord, EmptyPasswordIsTheEmptyTextAndTheDefaultIsStrong)
{
    EXPECT_EQ(VTMasterPasswordHelper::recordForPassword(QStringLiteral("")), QStringLiteral(""));
    // No count is passed, so the prefix shows the default. At 600000 iterations this derivation is
    // far more work than the 1000 of the format tests.
    const QString strong = VTMasterPasswordHelper::recordForPassword(QStringLiteral("x"));
    EXPECT_TRUE(strong.startsWith(QStringLiteral("pbkdf2-sha256$600000$"))) << strong.toStdString();
}

TEST_P(MalformedRecordTest, NeverMatches)
{
    const RecordCase& c = GetParam();
    EXPECT_FALSE(VTMasterPasswordHelper::isValidRecord(c.record));
    EXPECT_FALSE(VTMasterPasswordHelper::recordMatches(c.record, QStringLiteral("s3cret")));
    // Giving the record as its own password catches a fall-back to plain comparison. In the "plain
    // text" row both calls try s3cret against s3cret and must still fail.
    EXPECT_FALSE(VTMasterPasswordHelper::recordMatches(c.record, c.record));
}

// The rows made with withPart damage one part and leave the others valid, so a rejection has to
// come from that part. 2000000000 still fits a signed 32-bit int, so a check of the range has to
// refuse it, not the parsing. AAAA is well-formed base64 but decodes to just 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecordTest,
    ::testing::Values(RecordCase{"empty", QString()}, RecordCase{"plain text", QStringLiteral("s3cret")},
                      RecordCase{"other scheme", withPart(0, QStringLiteral("pbkdf2-sha1"))},
                      RecordCase{"zero iterations", withPart(1, QStringLiteral("0"))},
                      RecordCase{"absurd iterations", withPart(1, QStringLiteral("2000000000"))},
                      RecordCase{"iterations not a number", withPart(1, QStringLiteral("many"))},
                      RecordCase{"salt not base64", withPart(2, QStringLiteral("@@@"))},
                      RecordCase{"empty salt", withPart(2, QString())},
                      RecordCase{"short key", withPart(3, QStringLiteral("AAAA"))},
                      RecordCase{"extra part", validRecord() + QStringLiteral("$x")}),
    [](const ::testing::TestParamInfo<RecordCase>& info) {
        std::string name = info.param.name;
        // gtest does not accept spaces in the name of a parameterised test, so "zero iterations"
        // becomes zero_iterations.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

namespace {

// Gives the tests their own access to the keychain beside the helper, so that they can plant an
// item before a helper is built and read what it left behind.
class MasterPasswordKeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_KEYCHAIN();
        store = VTKeychainStringStore();
    }
    // Made in SetUp, once the test's own service is in force.
    VTKeychainStringStore store{QStringLiteral("unused")};
};

} // namespace

TEST_F(MasterPasswordKeychainTest, NoItemOrAnEmptyItemMeansNoPassword)
{
    // A missing item and an empty one are two stored states with one meaning. Each gets a helper
    // of its own, so that no answer comes from what an earlier helper remembers.
    store.removeItemForKey(VTMasterPasswordHelper::KeychainKey);
    EXPECT_FALSE(VTMasterPasswordHelper().hasMasterPassword());
    ASSERT_TRUE(store.setString(QStringLiteral(""), VTMasterPasswordHelper::KeychainKey));
    VTMasterPasswordHelper helper;
    EXPECT_FALSE(helper.hasMasterPassword());
    // With no password in force even the empty text does not match, so a false result alone does
    // not tell a wrong password from a missing one.
    EXPECT_FALSE(helper.isMasterPassword(QStringLiteral("")));
    EXPECT_FALSE(helper.isMasterPassword(QStringLiteral("anything")));
}

TEST_F(MasterPasswordKeychainTest, AnItemNotOfOurFormIsIgnored)
{
    ASSERT_TRUE(store.setString(QStringLiteral("plain old password"), VTMasterPasswordHelper::KeychainKey));
    // Set up before the helper, so that a message logged while the helper is being built is
    // counted as well.
    LogRecorder log;
    VTMasterPasswordHelper helper;
    EXPECT_FALSE(helper.hasMasterPassword());
    EXPECT_EQ(log.messages().size(), 1);
    EXPECT_EQ(store.stringForKey(VTMasterPasswordHelper::KeychainKey), QStringLiteral("plain old password"))
        << "reading never writes back";
}

TEST_F(MasterPasswordKeychainTest, SetStoresARecordThatTheNextLaunchReads)
{
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("Tr0ub4dor&3")));
    EXPECT_TRUE(helper.isMasterPassword(QStringLiteral("Tr0ub4dor&3")));
    const QString stored = store.stringForKey(VTMasterPasswordHelper::KeychainKey);
    // Equal text means that one derivation was both kept and stored; a second one would carry
    // another salt.
    EXPECT_EQ(stored, helper.masterPasswordRecord());
    EXPECT_TRUE(VTMasterPasswordHelper::isValidRecord(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Tr0ub4dor")));

    VTMasterPasswordHelper nextLaunch;
    EXPECT_TRUE(nextLaunch.hasMasterPassword());
    EXPECT_TRUE(nextLaunch.isMasterPassword(QStringLiteral("Tr0ub4dor&3")));
    EXPECT_FALSE(nextLaunch.isMasterPassword(QStringLiteral("tr0ub4dor&3")));
}

TEST_F(MasterPasswordKeychainTest, SetWithoutSavingLeavesTheKeychainAlone)
{
    // Removed first, so that an item found at the end can only come from this test.
    store.removeItemForKey(VTMasterPasswordHelper::KeychainKey);
    VTMasterPasswordHelper helper;
    EXPECT_TRUE(helper.setMasterPassword(QStringLiteral("only for now"), false));
    EXPECT_TRUE(helper.isMasterPassword(QStringLiteral("only for now")));
    EXPECT_TRUE(store.stringForKey(VTMasterPasswordHelper::KeychainKey).isNull());
}

TEST_F(MasterPasswordKeychainTest, NullClearsAndRemovesTheItemEmptyStoresTheEmptyText)
{
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("first")));
    // Null and empty text both leave the helper without a password but differ in the keychain:
    // null removes the item, and reading it reports EntryNotFound, while the empty text stays as
    // an item that reads back empty but not null.
    ASSERT_TRUE(helper.setMasterPassword(QString()));
    EXPECT_FALSE(helper.hasMasterPassword());
    VTError error;
    EXPECT_TRUE(store.stringForKey(VTMasterPasswordHelper::KeychainKey, &error).isNull());
    EXPECT_EQ(error.code(), VTKeychainStringStore::EntryNotFound);

    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("")));
    EXPECT_FALSE(helper.hasMasterPassword());
    const QString stored = store.stringForKey(VTMasterPasswordHelper::KeychainKey);
    EXPECT_FALSE(stored.isNull());
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(MasterPasswordKeychainTest, NothingOnDiskRevealsThePassword)
{
    // The runner gives the tests a private HOME holding the keyring, the settings and the
    // temporary files, and names it in TABULO_TEST_HOME; a HOME made under the temporary
    // folder is private too. A real home is not searched.
    const QString home = QDir(QDir::homePath()).canonicalPath();
    const QString runnersHome = qEnvironmentVariable("TABULO_TEST_HOME");
    // An unset variable is ruled out first, because QDir of an empty text is the current folder
    // and could equal home. The added slash keeps a sibling such as /tmpfoo from counting as a
    // folder under /tmp.
    const bool privateHome = (!runnersHome.isEmpty() && QDir(runnersHome).canonicalPath() == home)
        || home.startsWith(QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/'));
    if (!privateHome)
        GTEST_SKIP() << "HOME is no private folder of the test runner (./test.sh gives the tests one)";
    const QString password = QStringLiteral("Zebra-Quartz-7731");
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(password));
    // The search below would also pass if nothing had been stored, so a second helper first shows
    // that the password was saved.
    VTMasterPasswordHelper reread;
    ASSERT_TRUE(reread.isMasterPassword(password));

    // The password is looked for as UTF-8 and as the UTF-16 units of QString in the machine's byte
    // order: its 17 characters give 17 and 34 bytes.
    const QList<QByteArray> needles{password.toUtf8(),
                                    QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)};
    int files = 0;
    // Hidden entries are included so that dot folders are searched too, and symbolic links are
    // left out to keep the walk inside home.
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Each file is read into memory whole, so those above 64 MiB are passed over. They do not
        // count in files, nor do those that cannot be opened.
        if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QByteArray content = file.readAll();
        for (const QByteArray& needle : needles)
            EXPECT_FALSE(content.contains(needle)) << file.fileName().toStdString();
    }
    EXPECT_GT(files, 0) << "the keyring and the settings live under HOME";
}

TEST_F(MasterPasswordKeychainTest, SharedInstanceIsOne)
{
    EXPECT_EQ(&VTMasterPasswordHelper::sharedInstance(), &VTMasterPasswordHelper::sharedInstance());
}
