/*
 * Keeps one set of editor switches for the whole process and tells listeners to read it again by
 * posting a bare notification that carries no values.
 */
#include "VTPreferencesDelegateHelper.h"

#include "VTNotificationCenter.h"

VTPreferencesDelegateHelper& VTPreferencesDelegateHelper::sharedInstance()
{
    // A function-local static is created once, whichever thread asks first.
    static VTPreferencesDelegateHelper instance;
    return instance;
}

QString VTPreferencesDelegateHelper::notificationName()
{
    return QStringLiteral("com.veltrano.tabulostudio.vtpreferencesdelegatehelpernotification");
}

void VTPreferencesDelegateHelper::notify()
{
    VTNotificationCenter::defaultCenter().post(notificationName());
}
