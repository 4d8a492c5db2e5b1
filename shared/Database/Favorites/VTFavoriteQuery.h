#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A named SQL text the user keeps across launches. There is one list per user, shared by
// every database, kept in the keychain item "FavoriteQueries": a keyed archive of the
// list (VTKeyedArchiver), as Base64 text in lines of 64 characters joined by CR LF.
//
// Older versions kept the list in the user defaults under the same key; the first read
// moves such a list into the keychain and deletes the old key. The class operations take
// no lock and keep no cache: every read builds new favourites, which callers may change
// freely. Callable from any thread.
class VTFavoriteQuery
{
public:
    static inline const QString KeychainKey = QStringLiteral("FavoriteQueries");
    static inline const QString UserDefaultsKey = QStringLiteral("FavoriteQueries");
    // The class name the archive gives each favourite, and the one older archives carry.
    static inline const QString ArchiveClassName = QStringLiteral("VTFavoriteQuery");
    static inline const QString LegacyArchiveClassName = QStringLiteral("FavoriteQuery");

    VTFavoriteQuery() = default;
    VTFavoriteQuery(QString name, QString sql) : m_favoriteName(std::move(name)), m_favoriteQuerySQL(std::move(sql)) {}

    [[nodiscard]] const QString& favoriteName() const { return m_favoriteName; }
    void setFavoriteName(const QString& name) { m_favoriteName = name; }
    // A null string when the favourite has no SQL.
    [[nodiscard]] const QString& favoriteQuerySQL() const { return m_favoriteQuerySQL; }
    void setFavoriteQuerySQL(const QString& sql) { m_favoriteQuerySQL = sql; }

    // "<name> - <SQL>".
    [[nodiscard]] QString description() const;

    // Every stored favourite, read afresh; empty when none are stored or the item does
    // not read. Migrates a list of the user defaults once (the keychain list wins when
    // both hold one; the old key is deleted either way).
    [[nodiscard]] static QList<VTFavoriteQuery> allFavorites();
    // Replaces the stored list. Nothing (std::nullopt) stores an archive of no list, after
    // which allFavorites() answers an empty list. Failures of the keychain go unreported.
    static void saveFavorites(const QList<VTFavoriteQuery>& favorites);
    static void saveFavorites(std::nullopt_t);

    // The steps of allFavorites(). The old list: empty when there is none or it does not
    // read. The keychain list: nothing for a missing item, no bytes, an unreadable
    // archive or an archive of no list.
    [[nodiscard]] static QList<VTFavoriteQuery> favoritesFromUserDefaults();
    [[nodiscard]] static std::optional<QList<VTFavoriteQuery>> favoritesFromKeychain();

    // The stored text of a list and back. `ok` tells an unreadable text from an archive
    // of no list (both read as empty).
    [[nodiscard]] static QString archive(const std::optional<QList<VTFavoriteQuery>>& favorites);
    [[nodiscard]] static QList<VTFavoriteQuery> unarchive(const QString& text, bool* ok = nullptr);
    // The list of an archive's bytes; nothing for an archive of no list or bytes that are
    // no archive of favourites (then `ok` is false).
    [[nodiscard]] static std::optional<QList<VTFavoriteQuery>> unarchiveData(const QByteArray& data, bool* ok = nullptr);

    // Standard Base64 with "=" padding, broken into lines of 64 characters by CR LF, no
    // line break after the last line.
    [[nodiscard]] static QString base64Lines(const QByteArray& bytes);
    // Decodes Base64, skipping every character outside the alphabet.
    [[nodiscard]] static QByteArray bytesFromBase64Lines(const QString& text);

    friend bool operator==(const VTFavoriteQuery& a, const VTFavoriteQuery& b)
    {
        return a.m_favoriteName == b.m_favoriteName && a.m_favoriteQuerySQL == b.m_favoriteQuerySQL
               && a.m_favoriteQuerySQL.isNull() == b.m_favoriteQuerySQL.isNull();
    }

private:
    QString m_favoriteName;
    QString m_favoriteQuerySQL;
};
