#pragma once

#include "VTError.h"

#include <QList>
#include <QString>

// A named SQL text the user keeps across launches. The whole list lives in one
// keychain item, "FavoriteQueries".
class VTFavoriteQuery
{
public:
    static inline const QString KeychainKey = QStringLiteral("FavoriteQueries");

    VTFavoriteQuery() = default;
    VTFavoriteQuery(QString name, QString sql) : m_favoriteName(std::move(name)), m_favoriteQuerySQL(std::move(sql)) {}

    [[nodiscard]] const QString& favoriteName() const { return m_favoriteName; }
    void setFavoriteName(const QString& name) { m_favoriteName = name; }
    [[nodiscard]] const QString& favoriteQuerySQL() const { return m_favoriteQuerySQL; }
    void setFavoriteQuerySQL(const QString& sql) { m_favoriteQuerySQL = sql; }

    [[nodiscard]] QString description() const;

    // Every saved favourite, read afresh; empty when none are stored or the item is unreadable.
    static QList<VTFavoriteQuery> allFavorites();
    // Replaces the stored list; an empty list stores an empty archive (the item stays).
    static void saveFavorites(const QList<VTFavoriteQuery>& favorites);

    // The stored text of a list (Base64 of the archive, lines of 64 characters joined
    // by CR LF) and back.
    static QString archive(const QList<VTFavoriteQuery>& favorites);
    static QList<VTFavoriteQuery> unarchive(const QString& text, bool* ok = nullptr);

private:
    QString m_favoriteName;
    QString m_favoriteQuerySQL;
};
