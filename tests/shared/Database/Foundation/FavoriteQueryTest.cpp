// The favourite queries' stored form (a keyed archive, Base64 in lines of 64 characters)
// and their store in the real keychain, with the one-time move out of the user defaults.
#include "TestSupport.h"
#include "VTFavoriteQuery.h"
#include "VTKeyedArchiver.h"
#include "VTKeychainStringStore.h"
#include "VTUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <random>

// Failures name the favourites.
void PrintTo(const VTFavoriteQuery& favorite, std::ostream* os)
{
    *os << favorite.description().toStdString() << (favorite.favoriteQuerySQL().isNull() ? " (no SQL)" : "");
}

namespace {

// One favourite with both parts, one without SQL and one without a name. The missing parts are
// null strings, not empty ones, so the tests can check that a missing SQL text is still missing
// after storage.
QList<VTFavoriteQuery> sampleFavorites()
{
    return {VTFavoriteQuery(QStringLiteral("Top customers"), QStringLiteral("SELECT * FROM customers LIMIT 10;")),
            VTFavoriteQuery(QStringLiteral("ünïcode ✓"), QString()),
            VTFavoriteQuery(QString(), QStringLiteral("SELECT 'no name';"))};
}

// An archive written by an older version: its favourites carry the class name of old.
QByteArray legacyArchiveData(const QList<VTFavoriteQuery>& favorites)
{
    QJsonArray array;
    for (const VTFavoriteQuery& favorite : favorites) {
        QJsonObject object{{QStringLiteral("$class"), VTFavoriteQuery::LegacyArchiveClassName},
                           {QStringLiteral("FavoriteName"), favorite.favoriteName()}};
        if (!favorite.favoriteQuerySQL().isNull())
            object.insert(QStringLiteral("FavoriteQuerySQL"), favorite.favoriteQuerySQL());
        array.append(object);
    }
    return VTKeyedArchiver::archivedDataWithRootObject(array);
}

} // namespace

TEST(VTFavoriteQuery, ArchiveRoundTripsAndIsBase64InLinesOf64)
{
    const QList<VTFavoriteQuery> list = sampleFavorites();
    const QString text = VTFavoriteQuery::archive(list);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 2) << "an archive of more than 48 bytes takes several lines";
    // Base64 turns 3 bytes into 4 characters, so a full line of 64 holds 48 bytes. Only the last
    // line may be shorter, and the loop leaves it out.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 64) << i;
    EXPECT_GT(lines.last().size(), 0);
    EXPECT_LE(lines.last().size(), 64);
    EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
    // Joined again, the lines are the standard Base64 of the archive.
    const QByteArray joined = QString(text).remove(QStringLiteral("\r\n")).toLatin1();
    // fromBase64 skips characters it does not know, so decoding alone would prove little; encoding
    // again and comparing shows that the text is exact Base64 with its padding.
    EXPECT_EQ(QByteArray::fromBase64(joined).toBase64(), joined);

    bool ok = false;
    const auto back = VTFavoriteQuery::unarchive(VTFavoriteQuery::archive(list), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, list);
    // QString treats null and empty as equal, so the list comparison above cannot show this
    // difference.
    EXPECT_TRUE(back[1].favoriteQuerySQL().isNull()) << "a favourite without SQL keeps none";
    EXPECT_EQ(back[0].description(), QStringLiteral("Top customers - SELECT * FROM customers LIMIT 10;"));

    // The archive names each favourite by its class.
    const auto root = VTKeyedArchiver::unarchiveObjectWithData(VTFavoriteQuery::bytesFromBase64Lines(text));
    ASSERT_TRUE(root.has_value());
    ASSERT_TRUE(root->isArray());
    EXPECT_EQ(root->toArray().at(0).toObject().value(QStringLiteral("$class")).toString(),
              QStringLiteral("VTFavoriteQuery"));
}

struct UnarchiveCase
{
    const char* name;
    QString text;
    // Tells an unreadable text from an archive that holds no favourites; the returned list is
    // empty in both cases.
    bool ok;
};

TEST(VTFavoriteQuery, UnreadableTextsAndAnArchiveOfNoListReadAsNoFavourites)
{
    // A proper archive of a list whose one element has a class that is not a favourite. It must be
    // refused as a whole, not read as an empty list.
    const QByteArray foreignClass = VTKeyedArchiver::archivedDataWithRootObject(
        QJsonArray{QJsonObject{{QStringLiteral("$class"), QStringLiteral("NSColor")}}});
    const UnarchiveCase cases[] = {
        {"NotBase64OfAnArchive", QStringLiteral("not an archive"), false},
        {"Empty", QString(), false},
        {"PlainJsonArray", QString::fromLatin1(QByteArray("[{\"FavoriteName\":\"x\"}]").toBase64()), false},
        {"ObjectOfAnotherClass", VTFavoriteQuery::base64Lines(foreignClass), false},
        {"ArchiveOfNoList", VTFavoriteQuery::archive(std::nullopt), true},
        {"EmptyList", VTFavoriteQuery::archive(QList<VTFavoriteQuery>()), true},
    };
    for (const UnarchiveCase& c : cases) {
        // The opposite of the expected answer, so the check fails if unarchive leaves the flag
        // untouched.
        bool ok = !c.ok;
        EXPECT_TRUE(VTFavoriteQuery::unarchive(c.text, &ok).isEmpty()) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
}

TEST(VTFavoriteQuery, LineBreaksAndStrayCharactersDoNoHarmWhenDecoding)
{
    const QString text = VTFavoriteQuery::archive(sampleFavorites());
    QString mangled = text;
    mangled.replace(QStringLiteral("\r\n"), QStringLiteral(" \n\t"));
    // Puts two characters from outside the Base64 alphabet into the second group of four. They
    // have to be skipped, since counting them would shift the characters after them.
    mangled.insert(5, QStringLiteral("\u00e9*"));
    bool ok = false;
    EXPECT_EQ(VTFavoriteQuery::unarchive(mangled, &ok), sampleFavorites());
    EXPECT_TRUE(ok);
}

TEST(VTFavoriteQuery, ArchivesOfTheOldClassNameReadAsFavourites)
{
    // The mapping is made by the first read of the list.
    (void)VTFavoriteQuery::unarchive(QString());
    VTKeyedArchiver::setClassNameForClassName(VTFavoriteQuery::LegacyArchiveClassName, VTFavoriteQuery::ArchiveClassName);
    bool ok = false;
    const auto back = VTFavoriteQuery::unarchive(VTFavoriteQuery::base64Lines(legacyArchiveData(sampleFavorites())), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].favoriteName(), QStringLiteral("Top customers"));
}

// Gives each test an empty keychain item and an empty defaults key, and clears both afterwards.
// The two stores are real and outlast a test, so leftovers would change the next one.
class FavoriteKeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SECRET_SERVICE();
        // Has to come before the first keychain access, so that the removal below and the tests
        // work on the tests' own service.
        TestSupport::useOwnKeychainService();
        VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
        defaults().removeObjectForKey(VTFavoriteQuery::UserDefaultsKey);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp ended early, so the keychain is only touched if
        // the service is there.
        if (TestSupport::secretServiceAvailable())
            VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
        defaults().removeObjectForKey(VTFavoriteQuery::UserDefaultsKey);
    }

    static VTUserDefaults& defaults() { return VTUserDefaults::standardUserDefaults(); }

    // A null string means that there is no item; an item that holds no favourites still has text.
    // The error is not looked at, so only the null counts.
    [[nodiscard]] static bool keychainHasItem()
    {
        VTError error;
        const QString text = VTKeychainStringStore().stringForKey(VTFavoriteQuery::KeychainKey, &error);
        return !text.isNull();
    }
};

TEST_F(FavoriteKeychainTest, NothingStoredAnywhereGivesAnEmptyListAndWritesNothing)
{
    EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty());
    EXPECT_FALSE(keychainHasItem());
    EXPECT_FALSE(defaults().hasStoredValue(VTFavoriteQuery::UserDefaultsKey));
}

TEST_F(FavoriteKeychainTest, RoundTripThroughTheKeychainInLinesOf64)
{
    const QList<VTFavoriteQuery> list = sampleFavorites();
    VTFavoriteQuery::saveFavorites(list);
    const QString stored = VTKeychainStringStore().stringForKey(VTFavoriteQuery::KeychainKey);
    EXPECT_EQ(stored, VTFavoriteQuery::archive(list));
    EXPECT_GT(stored.count(QStringLiteral("\r\n")), 1);
    EXPECT_EQ(VTFavoriteQuery::allFavorites(), list);
    // Every read gives new favourites: changing one changes nothing stored.
    QList<VTFavoriteQuery> read = VTFavoriteQuery::allFavorites();
    read[0].setFavoriteName(QStringLiteral("changed"));
    EXPECT_EQ(VTFavoriteQuery::allFavorites(), list);
}

TEST_F(FavoriteKeychainTest, SavingNothingOrAnEmptyListGivesAnEmptyList)
{
    for (const bool noList : {true, false}) {
        // Saved first in each round, so that the empty result comes from the second save and not
        // from an empty start.
        VTFavoriteQuery::saveFavorites(sampleFavorites());
        ASSERT_EQ(VTFavoriteQuery::allFavorites().size(), 3);
        if (noList)
            VTFavoriteQuery::saveFavorites(std::nullopt);
        else
            VTFavoriteQuery::saveFavorites(QList<VTFavoriteQuery>());
        EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty()) << noList;
        EXPECT_TRUE(keychainHasItem()) << "the item stays, holding no favourites";
        // value_or accepts both answers, no list and an empty one, because the two ways of saving
        // may differ here.
        EXPECT_TRUE(VTFavoriteQuery::favoritesFromKeychain().value_or(QList<VTFavoriteQuery>()).isEmpty());
    }
}

TEST_F(FavoriteKeychainTest, UnreadableKeychainTextReadsAsNoFavourites)
{
    // Written straight to the store, since saveFavorites only writes proper archives.
    VTKeychainStringStore().setString(QStringLiteral("@@@ garbage @@@"), VTFavoriteQuery::KeychainKey);
    EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty());
    EXPECT_FALSE(VTFavoriteQuery::favoritesFromKeychain().has_value());
}

struct MigrationCase
{
    const char* name;
    // The old value in the user defaults: a list of dictionaries, or archive bytes.
    QVariant legacy;
    // What the keychain holds first: nothing, no list, or a list.
    enum class Keychain { Missing, NoList, EmptyList, Favourites } keychain;
    // True if the old list is expected to replace what the keychain holds, false if the keychain's
    // own list stays.
    bool migrated;
    friend void PrintTo(const MigrationCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface only adds the parameter; TestWithParam would bring in a second
// ::testing::Test base.
class FavoriteMigrationTest : public FavoriteKeychainTest, public ::testing::WithParamInterface<MigrationCase>
{};

TEST_P(FavoriteMigrationTest, TheOldListMovesIntoTheKeychainOnceUnlessTheKeychainHasOne)
{
    const MigrationCase& c = GetParam();
    const QList<VTFavoriteQuery> keychainList{VTFavoriteQuery(QStringLiteral("kept"), QStringLiteral("SELECT 2"))};
    switch (c.keychain) {
    case MigrationCase::Keychain::Missing:
        break;
    case MigrationCase::Keychain::NoList:
        VTFavoriteQuery::saveFavorites(std::nullopt);
        break;
    case MigrationCase::Keychain::EmptyList:
        VTFavoriteQuery::saveFavorites(QList<VTFavoriteQuery>());
        break;
    case MigrationCase::Keychain::Favourites:
        VTFavoriteQuery::saveFavorites(keychainList);
        break;
    }
    defaults().setObject(c.legacy, VTFavoriteQuery::UserDefaultsKey);
    ASSERT_TRUE(defaults().synchronize());

    const QList<VTFavoriteQuery> expected = c.migrated ? sampleFavorites() : keychainList;
    EXPECT_EQ(VTFavoriteQuery::allFavorites(), expected);
    // Holds for both outcomes. When the keychain's list wins, the old value goes as well, so it
    // cannot come back once the keychain list is emptied.
    EXPECT_FALSE(defaults().hasStoredValue(VTFavoriteQuery::UserDefaultsKey)) << "the old key is deleted";
    // Later reads come from the keychain alone.
    EXPECT_EQ(VTFavoriteQuery::favoritesFromKeychain().value_or(QList<VTFavoriteQuery>()), expected);
    EXPECT_EQ(VTFavoriteQuery::allFavorites(), expected);
}

namespace {

// One form of the old defaults value: plain dictionaries with the same keys as the archive's
// objects but no class name.
QVariantList legacyDictionaries()
{
    QVariantList list;
    for (const VTFavoriteQuery& favorite : sampleFavorites()) {
        QVariantMap map{{QStringLiteral("FavoriteName"), favorite.favoriteName()}};
        if (!favorite.favoriteQuerySQL().isNull())
            map.insert(QStringLiteral("FavoriteQuerySQL"), favorite.favoriteQuerySQL());
        list << map;
    }
    return list;
}

} // namespace

// Only a keychain list with at least one favourite blocks the move. A missing item, an archive of
// no list and an empty list each let the old dictionaries in. The archive bytes are tried with a
// missing item.
INSTANTIATE_TEST_SUITE_P(
    Legacy, FavoriteMigrationTest,
    ::testing::Values(
        MigrationCase{"ListWithoutKeychainItem", legacyDictionaries(), MigrationCase::Keychain::Missing, true},
        MigrationCase{"ArchiveOfTheOldClassWithoutKeychainItem", legacyArchiveData(sampleFavorites()),
                      MigrationCase::Keychain::Missing, true},
        MigrationCase{"ListOverAnArchiveOfNoList", legacyDictionaries(), MigrationCase::Keychain::NoList, true},
        MigrationCase{"ListOverAnEmptyList", legacyDictionaries(), MigrationCase::Keychain::EmptyList, true},
        MigrationCase{"KeychainListWinsUnmerged", legacyDictionaries(), MigrationCase::Keychain::Favourites, false}),
    [](const ::testing::TestParamInfo<MigrationCase>& info) { return std::string(info.param.name); });

TEST_F(FavoriteKeychainTest, AnOldValueThatDoesNotReadIsLeftAlone)
{
    // Unlike a readable value, this one is not deleted, because there is no copy of it in the
    // keychain.
    defaults().setObject(QByteArray("not an archive"), VTFavoriteQuery::UserDefaultsKey);
    EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty());
    EXPECT_TRUE(defaults().hasStoredValue(VTFavoriteQuery::UserDefaultsKey));
    EXPECT_FALSE(keychainHasItem());
}

// The keychain text and the old user-defaults value come from outside: no mutation of a
// stored text may do more than read as no favourites.
TEST(VTFavoriteQuery, MutatedStoredTextsNeverFail)
{
    const QString text = VTFavoriteQuery::archive(sampleFavorites());
    const QByteArray bytes = VTFavoriteQuery::bytesFromBase64Lines(text);
    std::mt19937 random(20240105);
    // Mixes Base64 characters, line breaks, JSON punctuation and one character outside ASCII, so
    // that edits hit both the encoding and the layout.
    const QString alphabet = QStringLiteral("ABCZabcz0189+/=\r\n{}[]\":,$\u00e9");
    int readable = 0;
    for (int i = 0; i < 5000; ++i) {
        QString mutatedText = text;
        QByteArray mutatedBytes = bytes;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The size cannot reach zero: four edits remove at most 32 characters, and the text
            // has several lines of 64.
            const qsizetype at = qsizetype(random() % quint32(mutatedText.size()));
            switch (random() % 3) {
            case 0:
                mutatedText[at] = alphabet.at(qsizetype(random() % quint32(alphabet.size())));
                break;
            case 1:
                mutatedText.remove(at, 1 + qsizetype(random() % 8));
                break;
            default:
                mutatedText.insert(at, alphabet.at(qsizetype(random() % quint32(alphabet.size()))));
                break;
            }
            // Bytes are only overwritten, so their number stays the same. This takes damage past
            // the Base64 layer straight to the archive reader.
            const qsizetype byteAt = qsizetype(random() % quint32(mutatedBytes.size()));
            mutatedBytes[byteAt] = char(random() % 256);
        }
        bool ok = false;
        const QList<VTFavoriteQuery> fromText = VTFavoriteQuery::unarchive(mutatedText, &ok);
        readable += ok ? 1 : 0;
        // A readable result may differ from the sample, for example in one letter of a name. What
        // must not happen is a failure that still hands out favourites.
        EXPECT_TRUE(ok || fromText.isEmpty());
        const auto fromBytes = VTFavoriteQuery::unarchiveData(mutatedBytes, &ok);
        EXPECT_TRUE(ok || !fromBytes.has_value());
    }
    // Guards the loop itself: if each mutation were refused, the checks above would pass without
    // the reader having accepted anything.
    EXPECT_GT(readable, 0) << "some mutations keep the archive readable";
}
