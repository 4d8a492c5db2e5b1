#pragma once

#include <QString>
#include <QUrl>

// The prompt that invites users to rate the application: whether it is due now, the
// address where ratings are given, and the note that this version was rated (kept in
// the user defaults). The address is the host application's to give; without one the
// prompt is never due. Main thread.
class VTAppRatingPrompt
{
public:
    static inline const QString RatedVersionKey = QStringLiteral("AppRatingRatedVersion");

    static VTAppRatingPrompt& sharedInstance();

    [[nodiscard]] const QUrl& ratingsURL() const { return m_ratingsURL; }
    void setRatingsURL(const QUrl& url) { m_ratingsURL = url; }
    // Due while a ratings address is known and this version (the application's version)
    // was not rated.
    [[nodiscard]] bool shouldPromptNow() const;
    // This version counts as rated from now on; the prompt is not due again for it.
    void userHasRatedCurrentVersion();

private:
    VTAppRatingPrompt() = default;

    QUrl m_ratingsURL;
};
