#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An OpenSSH known-hosts file, judged by the rules OpenSSH's client follows:
// - the name looked up is the host for port 22 and "[host]:port" for any other port; when
//   no line names "[host]:port", a line for the bare host that holds the offered key
//   accepts it, and any other line for the bare host counts for nothing (a key recorded for
//   port 22 never blocks a server on another port);
// - the host field is a hashed name ("|1|salt|hash", an HMAC-SHA1 of the name keyed by
//   the salt) or a comma list of patterns with the wildcards '*' and '?', where a pattern
//   negated with '!' that names the host rules the line out; names compare in lower case;
// - a line marked "@revoked" names a key that is refused for the hosts it lists, whatever
//   else the file says; a line marked "@cert-authority" names a certificate authority,
//   never a host key, and is passed over like a line of an unknown marker;
// - every key recorded for the host counts, whatever its type: a host whose lines hold
//   only keys other than the offered one (of its type or another) has changed its key.
// Comments, blank lines, lines of key types OpenSSH does not know and lines it cannot read
// are passed over. Only read, never written.
class VTKnownHostsFile
{
public:
    enum class Verdict {
        // No line holds a key for the host.
        NotFound,
        // A line for the host holds the offered key.
        Match,
        // Lines for the host hold keys, none of them the offered key.
        Mismatch,
        // A "@revoked" line for the host holds the offered key.
        Revoked,
    };
    struct Result
    {
        Verdict verdict = Verdict::NotFound;
        // The line that decided (1-based): the revoked line, the matching line, or the
        // first line of another key; 0 when none did.
        int lineNumber = 0;
        // That line's key (raw bytes).
        QByteArray recordedKey;
    };

    // The file's text.
    explicit VTKnownHostsFile(const QByteArray& contents);
    // The file at `path`; a file that is missing or cannot be read holds no line.
    [[nodiscard]] static VTKnownHostsFile read(const QString& path);

    // The name looked up for `host` at `port` (0 is 22): "host", or "[host]:port".
    [[nodiscard]] static QString lookupName(const QString& host, quint32 port);
    // Whether a line's host field names `name` (already in lower case).
    [[nodiscard]] static bool hostFieldMatches(const QByteArray& field, const QByteArray& name);

    // Judges the raw key `key` (the public key blob) offered by `host` at `port`.
    [[nodiscard]] Result check(const QByteArray& key, const QString& host, quint32 port) const;

private:
    // The verdict for the lines that name `name` alone.
    [[nodiscard]] Result checkName(const QByteArray& key, const QByteArray& name) const;

    enum class Marker { None, Revoked };
    struct Entry
    {
        Marker marker = Marker::None;
        QByteArray hosts;
        QByteArray key;
        int lineNumber = 0;
    };

    QList<Entry> m_entries;
};
