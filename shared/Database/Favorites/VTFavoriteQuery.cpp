/*
 * Keeps the favourite queries as text in the keychain and moves an older list there from the user
 * defaults. Saving turns the list into JSON objects, then a keyed archive, then lines of base64;
 * loading undoes these steps in reverse. allFavorites joins the two stores and registers the
 * legacy class name before it decodes either of them.
 */
#include "VTFavoriteQuery.h"

#include "VTFormat.h"
#include "VTKeyedArchiver.h"
#include "VTKeychainStringStore.h"
#include "VTUserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace {

// Stored archives and the older dictionaries both use these keys, so changing one would make
// existing favourites load without that value.
const QString NameKey = QStringLiteral("FavoriteName");
const QString SQLKey = QStringLiteral("FavoriteQuerySQL");
constexpr qsizetype Base64LineLength = 64;

} // namespace

QString VTFavoriteQuery::description() const
{
    return vtFormat("%@ - %@", m_favoriteName, m_favoriteQuerySQL);
}

// For example, 100 bytes become 136 base64 characters, split into lines of 64, 64 and 8. The line
// break stands only between lines, and no bytes give an empty text.
QString VTFavoriteQuery::base64Lines(const QByteArray& bytes)
{
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    QStringList lines;
    for (qsizetype i = 0; i < base64.size(); i += Base64LineLength)
        lines << base64.mid(i, Base64LineLength);
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray VTFavoriteQuery::bytesFromBase64Lines(const QString& text)
{
    QByteArray clean;
    clean.reserve(text.size());
    // Line breaks and everything else outside the standard base64 alphabet are dropped, so the
    // line length used when writing does not matter here. Only ASCII passes the test, so the cast
    // to char loses nothing.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            clean.append(char(u));
    }
    return QByteArray::fromBase64(clean);
}

QString VTFavoriteQuery::archive(const std::optional<QList<VTFavoriteQuery>>& favorites)
{
    // A default QJsonValue is null, which keeps "no list" distinct from an empty list, archived as
    // an empty array.
    QJsonValue root;
    if (favorites) {
        QJsonArray array;
        for (const VTFavoriteQuery& favorite : *favorites) {
            QJsonObject object;
            object.insert(VTKeyedArchiver::ClassKey, ArchiveClassName);
            object.insert(NameKey, favorite.favoriteName());
            // A keyed archive leaves out what is nil.
            if (!favorite.favoriteQuerySQL().isNull())
                object.insert(SQLKey, favorite.favoriteQuerySQL());
            array.append(object);
        }
        root = array;
    }
    return base64Lines(VTKeyedArchiver::archivedDataWithRootObject(root));
}

// No value comes back both for an archived null and for data that cannot be read; only `ok` tells
// them apart, true for the first and false for the second. The list is all or nothing: one element
// of another class rejects it whole.
std::optional<QList<VTFavoriteQuery>> VTFavoriteQuery::unarchiveData(const QByteArray& data, bool* ok)
{
    if (ok)
        *ok = false;
    const std::optional<QJsonValue> root = VTKeyedArchiver::unarchiveObjectWithData(data);
    if (!root)
        return std::nullopt;
    if (root->isNull()) {
        if (ok)
            *ok = true;
        return std::nullopt;
    }
    if (!root->isArray())
        return std::nullopt;
    QList<VTFavoriteQuery> favorites;
    for (const QJsonValue& value : root->toArray()) {
        // An element that is not an object becomes an empty one here, so the class check below
        // judges it too.
        const QJsonObject object = value.toObject();
        if (object.value(VTKeyedArchiver::ClassKey).toString() != ArchiveClassName)
            return std::nullopt; // an object of another class: the archive is not ours
        const QJsonValue sql = object.value(SQLKey);
        // A missing SQL entry becomes a null string again, matching what archive leaves out.
        favorites.append(VTFavoriteQuery(object.value(NameKey).toString(), sql.isString() ? sql.toString() : QString()));
    }
    if (ok)
        *ok = true;
    return favorites;
}

QList<VTFavoriteQuery> VTFavoriteQuery::unarchive(const QString& text, bool* ok)
{
    // An unreadable text, an archived null and an empty list all give an empty list, so a caller
    // that must notice a failure has to pass `ok`.
    return unarchiveData(bytesFromBase64Lines(text), ok).value_or(QList<VTFavoriteQuery>());
}

QList<VTFavoriteQuery> VTFavoriteQuery::favoritesFromUserDefaults()
{
    const QVariant value = VTUserDefaults::standardUserDefaults().objectForKey(UserDefaultsKey);
    if (!value.isValid())
        return {};
    // A string list takes this branch too, but its elements are not maps, so it yields no
    // favourites.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        // The old list as it stood: favourites as dictionaries of the archive's keys.
        QList<VTFavoriteQuery> favorites;
        for (const QVariant& element : value.toList()) {
            // Unlike in an archive, an unsuitable element is skipped and the rest are kept.
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap map = element.toMap();
            const QVariant sql = map.value(SQLKey);
            favorites.append(VTFavoriteQuery(map.value(NameKey).toString(), sql.isValid() ? sql.toString() : QString()));
        }
        return favorites;
    }
    // Undecodable data reads as an empty list, and allFavorites then leaves the old entry where it
    // is.
    return unarchiveData(value.toByteArray()).value_or(QList<VTFavoriteQuery>());
}

std::optional<QList<VTFavoriteQuery>> VTFavoriteQuery::favoritesFromKeychain()
{
    const QString text = VTKeychainStringStore().stringForKey(KeychainKey);
    const QByteArray bytes = bytesFromBase64Lines(text);
    if (bytes.isEmpty())
        return std::nullopt;
    return unarchiveData(bytes);
}

QList<VTFavoriteQuery> VTFavoriteQuery::allFavorites()
{
    VTKeyedArchiver::setClassNameForClassName(LegacyArchiveClassName, ArchiveClassName);
    const QList<VTFavoriteQuery> legacy = favoritesFromUserDefaults();
    const std::optional<QList<VTFavoriteQuery>> stored = favoritesFromKeychain();
    // A keychain entry that cannot be decoded counts as empty too. With three old favourites and
    // none in the keychain, the three are saved and returned; with two in the keychain, those two
    // are returned.
    const bool keychainIsEmpty = !stored || stored->isEmpty();
    if (!legacy.isEmpty()) {
        // Saving comes before the removal below, so an interruption between the two still leaves
        // the old entry in place.
        if (keychainIsEmpty)
            saveFavorites(legacy);
        // The keychain's own list wins; the old one is dropped unmerged.
        VTUserDefaults::standardUserDefaults().removeObjectForKey(UserDefaultsKey);
        VTUserDefaults::standardUserDefaults().synchronize();
        if (keychainIsEmpty)
            return legacy;
    }
    return stored.value_or(QList<VTFavoriteQuery>());
}

void VTFavoriteQuery::saveFavorites(const QList<VTFavoriteQuery>& favorites)
{
    // The text holds the whole list, so callers pass every favourite they want to keep, not just
    // the changed ones.
    VTKeychainStringStore().setString(archive(favorites), KeychainKey);
}

void VTFavoriteQuery::saveFavorites(std::nullopt_t)
{
    // This writes an archived null instead of deleting the entry; favoritesFromKeychain reads it
    // back as no list.
    VTKeychainStringStore().setString(archive(std::nullopt), KeychainKey);
}
