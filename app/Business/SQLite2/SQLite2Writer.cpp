#include "SQLite2Writer.h"

#include "SQLite2Format.h"

#include <cstring>

namespace {

VTError writeError(const QString& message)
{
    return VTError(QStringLiteral("sqlite2"), 200, message);
}

void put32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

SQLite2Writer::SQLite2Writer(QIODevice* device) : m_device(device) {}

bool SQLite2Writer::writePage(quint32 number, const QByteArray& bytes, VTError* error)
{
    if (!m_device->seek(qint64(number - 1) * SQLite2Format::PageSize) || m_device->write(bytes) != bytes.size()) {
        VTError::assign(error, writeError(m_device->errorString()));
        return false;
    }
    return true;
}

void SQLite2Writer::beginTree(quint32 root)
{
    m_tree = std::make_unique<SQLite2BTreeBuilder>(
        [this] { return m_nextPage++; },
        [this](quint32 page, const QByteArray& bytes, VTError* error) { return writePage(page, bytes, error); }, root);
}

bool SQLite2Writer::append(QByteArrayView key, QByteArrayView data, VTError* error)
{
    Q_ASSERT(m_tree);
    return m_tree->append(key, data, error);
}

quint32 SQLite2Writer::endTree(VTError* error)
{
    Q_ASSERT(m_tree);
    const quint32 root = m_tree->finish(error);
    m_tree.reset();
    return root;
}

bool SQLite2Writer::finish(quint32 schemaVersion, VTError* error)
{
    QByteArray page(SQLite2Format::PageSize, '\0');
    char* bytes = page.data();
    const QByteArrayView magic = SQLite2Format::magicText();
    std::memcpy(bytes, magic.data(), size_t(magic.size()));
    put32(bytes + SQLite2Format::ByteOrderOffset, SQLite2Format::ByteOrderMagic);
    put32(bytes + SQLite2Format::MetaOffset, schemaVersion);
    put32(bytes + SQLite2Format::MetaOffset + 4, SQLite2Format::SchemaFormat);
    return writePage(1, page, error);
}
