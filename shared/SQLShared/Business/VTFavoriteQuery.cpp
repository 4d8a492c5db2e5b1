/*
 * Turns the user's list of named queries into one text for the keychain and back. Saving goes
 * through archive (JSON, then Base64, then short lines) and loading undoes those steps in
 * unarchive. The list is stored whole, so changing one entry means reading the list, altering it
 * and saving all of it.
 */
#include "VTFavoriteQuery.h"

#include "VTFormat.h"
#include "VTKeychainStringStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString NameKey = QStringLiteral("FavoriteName");
const QString SQLKey = QStringLiteral("FavoriteQuerySQL");
}

QString VTFavoriteQuery::description() const
{
    return vtFormat("%@ - %@", m_favoriteName, m_favoriteQuerySQL);
}

QString VTFavoriteQuery::archive(const QList<VTFavoriteQuery>& favorites)
{
    QJsonArray array;
    for (const VTFavoriteQuery& f : favorites) {
        QJsonObject object;
        object.insert(NameKey, f.favoriteName());
        // A null SQL text is written as JSON null and an empty one as an empty string, so the
        // stored text keeps them apart.
        object.insert(SQLKey, f.favoriteQuerySQL().isNull() ? QJsonValue() : QJsonValue(f.favoriteQuerySQL()));
        array.append(object);
    }
    const QString base64 = QString::fromLatin1(QJsonDocument(array).toJson(QJsonDocument::Compact).toBase64());
    QStringList lines;
    // The last line may be shorter and has no line break after it: 100 characters give lines of 64
    // and 36. An empty list is still the text “W10=”, the Base64 of “[]”.
    for (qsizetype i = 0; i < base64.size(); i += 64)
        lines << base64.mid(i, 64);
    return lines.join(QStringLiteral("\r\n"));
}

QList<VTFavoriteQuery> VTFavoriteQuery::unarchive(const QString& text, bool* ok)
{
    // The decoder skips everything outside the alphabet, line breaks included.
    QByteArray clean;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=')
            clean.append(char(u));
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromBase64(clean), &parseError);
    QList<VTFavoriteQuery> out;
    // Empty text also ends here, since it is not valid JSON.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        if (ok)
            *ok = false;
        return out;
    }
    // An element that is not an object reads as an empty one and adds a favourite without name or
    // SQL; it does not fail the list.
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        out.append(VTFavoriteQuery(object.value(NameKey).toString(),
                                   object.value(SQLKey).isNull() ? QString() : object.value(SQLKey).toString()));
    }
    if (ok)
        *ok = true;
    return out;
}

QList<VTFavoriteQuery> VTFavoriteQuery::allFavorites()
{
    const QString text = VTKeychainStringStore().stringForKey(KeychainKey);
    if (text.isEmpty())
        return {};
    return unarchive(text);
}

void VTFavoriteQuery::saveFavorites(const QList<VTFavoriteQuery>& favorites)
{
    VTKeychainStringStore().setString(archive(favorites), KeychainKey);
}
