#include "VTKnownHostsFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next field of `line` from `at`, skipping the blanks before it.
QByteArray nextField(const QByteArray& line, qsizetype* at)
{
    qsizetype i = *at;
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    const qsizetype start = i;
    while (i < line.size() && !isBlank(line.at(i)))
        ++i;
    *at = i;
    return line.mid(start, i - start);
}

// Whether `text` matches `pattern`, where '*' stands for any run of characters and '?'
// for any one character.
bool wildcardMatches(const char* text, const char* textEnd, const char* pattern, const char* patternEnd)
{
    // The last '*' seen and where the text stood then: a mismatch later retries from there
    // with the star taking one character more.
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (text < textEnd) {
        if (pattern < patternEnd && *pattern == '*') {
            starPattern = ++pattern;
            starText = text;
        } else if (pattern < patternEnd && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (starPattern) {
            pattern = starPattern;
            text = ++starText;
        } else {
            return false;
        }
    }
    while (pattern < patternEnd && *pattern == '*')
        ++pattern;
    return pattern == patternEnd;
}

// A hashed host field, "|1|<base64 salt>|<base64 HMAC-SHA1 of the name>", against a name.
bool hashedNameMatches(const QByteArray& field, const QByteArray& name)
{
    const QList<QByteArray> parts = field.split('|');
    if (parts.size() != 4 || !parts.at(0).isEmpty() || parts.at(1) != "1")
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(3), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.size() != 20 || hash.decoded.size() != 20)
        return false;
    return QMessageAuthenticationCode::hash(name, salt.decoded, QCryptographicHash::Sha1) == hash.decoded;
}

// Whether OpenSSH reads keys of this type from a known-hosts file.
bool isKnownKeyType(const QByteArray& type)
{
    static const QList<QByteArray> types{
        "ssh-ed25519",         "ssh-rsa",
        "ssh-dss",             "ecdsa-sha2-nistp256",
        "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
        "sk-ssh-ed25519@openssh.com", "sk-ecdsa-sha2-nistp256@openssh.com",
    };
    return types.contains(type);
}

} // namespace

VTKnownHostsFile::VTKnownHostsFile(const QByteArray& contents)
{
    int lineNumber = 0;
    for (QByteArray line : contents.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        qsizetype at = 0;
        QByteArray field = nextField(line, &at);
        if (field.isEmpty() || field.startsWith('#'))
            continue;
        Entry entry;
        entry.lineNumber = lineNumber;
        if (field.startsWith('@')) {
            // A certificate authority's key is never a host's key; an unknown marker makes
            // the line unreadable.
            if (field != "@revoked")
                continue;
            entry.marker = Marker::Revoked;
            field = nextField(line, &at);
        }
        entry.hosts = field;
        const QByteArray keyType = nextField(line, &at);
        const auto key = QByteArray::fromBase64Encoding(nextField(line, &at), QByteArray::AbortOnBase64DecodingErrors);
        if (entry.hosts.isEmpty() || !isKnownKeyType(keyType) || !key || key.decoded.isEmpty())
            continue;
        entry.key = key.decoded;
        m_entries << entry;
    }
}

VTKnownHostsFile VTKnownHostsFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return VTKnownHostsFile(QByteArray());
    return VTKnownHostsFile(file.readAll());
}

QString VTKnownHostsFile::lookupName(const QString& host, quint32 port)
{
    const QString name = host.toLower();
    if (port == 0 || port == 22)
        return name;
    return QStringLiteral("[%1]:%2").arg(name).arg(port);
}

bool VTKnownHostsFile::hostFieldMatches(const QByteArray& field, const QByteArray& name)
{
    if (field.startsWith('|'))
        return hashedNameMatches(field, name);
    bool named = false;
    for (QByteArray pattern : field.split(',')) {
        const bool negated = pattern.startsWith('!');
        if (negated)
            pattern.remove(0, 1);
        pattern = pattern.toLower();
        if (!wildcardMatches(name.constBegin(), name.constEnd(), pattern.constBegin(), pattern.constEnd()))
            continue;
        // A negated pattern that names the host rules the whole line out.
        if (negated)
            return false;
        named = true;
    }
    return named;
}

VTKnownHostsFile::Result VTKnownHostsFile::check(const QByteArray& key, const QString& host, quint32 port) const
{
    const Result result = checkName(key, lookupName(host, port).toUtf8());
    if (result.verdict != Verdict::NotFound || port == 0 || port == 22)
        return result;
    // A second look under the bare host, which only a match passes.
    const Result bare = checkName(key, lookupName(host, 22).toUtf8());
    return bare.verdict == Verdict::Match ? bare : result;
}

VTKnownHostsFile::Result VTKnownHostsFile::checkName(const QByteArray& key, const QByteArray& name) const
{
    Result result;
    for (const Entry& entry : m_entries) {
        if (!hostFieldMatches(entry.hosts, name))
            continue;
        if (entry.marker == Marker::Revoked) {
            // A revoked key is refused whatever the other lines say.
            if (entry.key == key)
                return {Verdict::Revoked, entry.lineNumber, entry.key};
            continue;
        }
        if (result.verdict == Verdict::Match)
            continue;
        if (entry.key == key)
            result = {Verdict::Match, entry.lineNumber, entry.key};
        else if (result.verdict == Verdict::NotFound)
            result = {Verdict::Mismatch, entry.lineNumber, entry.key};
    }
    return result;
}
