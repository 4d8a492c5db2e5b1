/*
 * Decides whether to ask for a rating by comparing the version stored in the user defaults with
 * the running one, so a new version makes the prompt due again without any reset.
 */
#include "VTAppRatingPrompt.h"

#include "VTUserDefaults.h"

#include <QCoreApplication>

VTAppRatingPrompt& VTAppRatingPrompt::sharedInstance()
{
    static VTAppRatingPrompt instance;
    return instance;
}

bool VTAppRatingPrompt::shouldPromptNow() const
{
    if (!m_ratingsURL.isValid() || m_ratingsURL.isEmpty())
        return false;
    const QVariant rated = VTUserDefaults::standardUserDefaults().objectForKey(RatedVersionKey);
    return !rated.isValid() || rated.toString() != QCoreApplication::applicationVersion();
}

void VTAppRatingPrompt::userHasRatedCurrentVersion()
{
    VTUserDefaults::standardUserDefaults().setObject(QCoreApplication::applicationVersion(), RatedVersionKey);
}
