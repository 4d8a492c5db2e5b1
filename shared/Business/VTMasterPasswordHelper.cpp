/*
 * Turns a password into a salted, self-describing text record and checks candidates against such a
 * record. Setting a password goes through recordForPassword, which derives a key with a new salt;
 * checking goes through recordMatches, which parses the record and derives again with the salt and
 * iteration count found there. The record in memory is what isMasterPassword consults; the
 * keychain is read only at construction and written only by a saving setMasterPassword.
 */
#include "VTMasterPasswordHelper.h"

#include "VTAssert.h"
#include "VTCryptoLibrary.h"
#include "VTLogHelper.h"

#include <QByteArray>
#include <QStringList>

namespace {
const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// A record from the keychain decides the work done at launch; an absurd count must not
// hang the application.
constexpr qint64 MaxIterations = 10'000'000;

struct Record
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

// Splits a record into its parts and fills `out` only when all of them are valid; on false, `out`
// is left untouched.
bool parse(const QString& text, Record* out)
{
    const QStringList parts = text.split(QLatin1Char('$'));
    // The Base64 alphabet has no "$", so a well-formed record splits into exactly four parts.
    if (parts.size() != 4 || parts.at(0) != Scheme)
        return false;
    bool ok = false;
    const qint64 iterations = parts.at(1).toLongLong(&ok);
    // The upper bound also keeps the later narrowing to int lossless.
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A salt of any length but zero is accepted, while the key must have exactly 32 bytes, because
    // the comparison in recordMatches reads that many from it.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != KeyBytes)
        return false;
    out->iterations = int(iterations);
    out->salt = salt.decoded;
    out->key = key.decoded;
    return true;
}

// A password is never checked or recorded without the library: a missing library
// must not read as "wrong password" or "no password".
const VTCryptoLibrary& cryptoLibrary()
{
    const VTCryptoLibrary& library = VTCryptoLibrary::shared();
    VT_ASSERT(library.loaded(),
              QStringLiteral("The cryptography library could not be loaded: %1").arg(library.errorText()));
    return library;
}

// Runs PBKDF2 over the UTF-8 form of the password and returns 32 bytes, or an empty array when the
// library reports failure. Callers must test for the empty result before using the key.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const VTCryptoLibrary& crypto = cryptoLibrary();
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(KeyBytes, '\0');
    const int ok = crypto.pbkdf2Hmac(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                                     iterations, crypto.sha256(), KeyBytes,
                                     reinterpret_cast<unsigned char*>(key.data()));
    return ok == 1 ? key : QByteArray();
}
} // namespace

VTMasterPasswordHelper& VTMasterPasswordHelper::sharedInstance()
{
    static VTMasterPasswordHelper instance;
    return instance;
}

VTMasterPasswordHelper::VTMasterPasswordHelper(VTKeychainStringStore store)
    : m_store(std::move(store))
{
    const QString stored = m_store.stringForKey(KeychainKey);
    if (stored.isEmpty())
        return;
    // The unknown item is only skipped, not erased; it stays in the keychain until a password is
    // next saved or removed.
    if (!isValidRecord(stored)) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Ignoring a master password item of unknown form."));
        return;
    }
    m_record = stored;
}

bool VTMasterPasswordHelper::setMasterPassword(const QString& password)
{
    return setMasterPassword(password, true);
}

bool VTMasterPasswordHelper::setMasterPassword(const QString& password, bool save)
{
    // Null and empty differ here: null clears the record and, when saving, removes the item, while
    // the empty password yields an empty record that is written over the item. The record changes
    // before the keychain is touched, so a failed write does not undo it.
    m_record = password.isNull() ? QString() : recordForPassword(password);
    if (!save)
        return true;
    VTError error;
    const bool saved = password.isNull() ? m_store.removeItemForKey(KeychainKey, &error)
                                         : m_store.setString(m_record, KeychainKey, &error);
    if (!saved)
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Could not store the master password: %@"),
                                                 error.localizedDescription());
    return saved;
}

bool VTMasterPasswordHelper::isMasterPassword(const QString& candidate) const
{
    return hasMasterPassword() && recordMatches(m_record, candidate);
}

QString VTMasterPasswordHelper::recordForPassword(const QString& password, int iterations)
{
    // Empty but not null, unlike the record kept after a password is removed.
    if (password.isEmpty())
        return QLatin1String("");
    QByteArray salt(SaltBytes, '\0');
    // Falling back to "no password" here would silently drop the user's protection.
    VT_ASSERT(cryptoLibrary().randomBytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) == 1,
              "No random salt for the master password.");
    const QByteArray key = derive(password, salt, iterations);
    VT_ASSERT(!key.isEmpty(), "The master password key could not be derived.");
    // The iteration count travels with the record, so records made with another count still match
    // after DefaultIterations changes.
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool VTMasterPasswordHelper::recordMatches(const QString& record, const QString& candidate)
{
    Record parsed;
    if (!parse(record, &parsed))
        return false;
    const QByteArray key = derive(candidate, parsed.salt, parsed.iterations);
    // The size test comes first because a failed derivation gives an empty array, from which 32
    // bytes must not be read. A result of 0 means that the keys are equal.
    return key.size() == KeyBytes &&
           cryptoLibrary().constantTimeCompare(key.constData(), parsed.key.constData(), KeyBytes) == 0;
}

bool VTMasterPasswordHelper::isValidRecord(const QString& record)
{
    Record parsed;
    return parse(record, &parsed);
}
