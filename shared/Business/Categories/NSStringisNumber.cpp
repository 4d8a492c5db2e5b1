#include "NSStringisNumber.h"

#include "VTCharacterSet.h"
#include "VTLogHelper.h"

namespace {

// Holds the set of non-digits, built once per process on first use.
class IsNumber
{
public:
    static const VTCharacterSet& nonDigits()
    {
        static const VTCharacterSet set = build();
        return set;
    }

private:
    static VTCharacterSet build()
    {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("_IsNumber +initialize\n"));
        return VTCharacterSet::decimalDigits().inverted();
    }
};

} // namespace

namespace isNumber {

bool isInteger(const QString& string)
{
    return IsNumber::nonDigits().rangeOfFirstMember(string).isNotFound();
}

} // namespace isNumber
