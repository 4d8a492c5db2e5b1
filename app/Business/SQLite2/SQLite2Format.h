#pragma once

#include <QVariant>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The layout of an SQLite 2.1 database file, as the SQLite 2.8 library writes and reads it:
// 1024-byte pages numbered from 1; page 1 holds the header, page 2 the root of the
// schema table; every other page belongs to a b-tree, to an overflow chain or to the
// free list. A b-tree page starts with an 8-byte header (right child, first cell, first
// free block) and holds cells of a 12-byte header and a payload (key then data) of at
// most MaxLocalPayload bytes, the rest of a longer payload going to a chain of overflow
// pages. The b-tree integers follow the byte order that page 1 announces; the record
// offsets (always little-endian) and the 4-byte row keys (always big-endian, sign bit
// flipped so that memcmp sorts them as numbers) do not.
//
// Values are texts: a field is its bytes without the terminating NUL, none for NULL. A
// field does not own its bytes.
class SQLite2Format
{
public:
    SQLite2Format() = delete;

    using Field = std::optional<QByteArrayView>;
    using Fields = std::vector<Field>;

    static constexpr int PageSize = 1024;
    static constexpr int PageHeaderSize = 8;
    static constexpr int UsableSpace = PageSize - PageHeaderSize;
    static constexpr int CellHeaderSize = 12;
    // A quarter of a page less a cell header and an overflow pointer, in whole words, so
    // that at least four cells fit on every page.
    static constexpr int MaxLocalPayload = ((UsableSpace / 4 - (CellHeaderSize + 4)) & ~3);
    static constexpr int OverflowPayload = PageSize - 4;
    static constexpr int MinCellSize = CellHeaderSize + 4;
    static constexpr int MaxCellsPerPage = UsableSpace / MinCellSize;
    // Key and data sizes are 24-bit numbers.
    static constexpr int MaxPartSize = 0xFFFFFF;
    // The library refuses to write a row or an index key longer than this.
    static constexpr int MaxRecordSize = 1048576;
    static constexpr quint32 ByteOrderMagic = 0xdae37528;
    static constexpr quint32 MasterRootPage = 2;
    // The schema layer's format number of the 2.7 and 2.8 libraries.
    static constexpr quint32 SchemaFormat = 4;
    static constexpr int MetaCount = 9;
    // Page 1: the magic text (47 characters and a NUL), the byte-order integer, the free
    // list's first trunk page and page count, then the meta values.
    static constexpr int MagicSize = 48;
    static constexpr int ByteOrderOffset = 48;
    static constexpr int FreeListOffset = 52;
    static constexpr int FreeCountOffset = 56;
    static constexpr int MetaOffset = 60;
    // A free-list trunk page: the next trunk, the number of leaf pages, their numbers.
    static constexpr int MaxFreeLeavesPerTrunk = (OverflowPayload - 4) / 4;
    // The fields of a schema table row.
    enum MasterField { MasterType, MasterName, MasterTableName, MasterRootPageField, MasterSQL, MasterFieldCount };

    [[nodiscard]] static QByteArrayView magicText();

    // The key of a table row: the rowid as big-endian bytes with the sign bit flipped.
    [[nodiscard]] static QByteArray tableKey(qint32 rowid);
    [[nodiscard]] static qint32 rowidFromKey(QByteArrayView key);

    // The bytes a cell with this much payload takes on its page.
    [[nodiscard]] static int cellSize(qint64 payloadSize);
    // How many overflow pages a payload needs.
    [[nodiscard]] static qint64 overflowPageCount(qint64 payloadSize);

    // A row record: the offsets of every field and of its end (1, 2 or 3 bytes each, by
    // the record's size), then each field with its NUL; a NULL takes no bytes.
    [[nodiscard]] static QByteArray encodeRecord(const Fields& fields);
    // The fields of a record; NO when its offsets do not describe it. A field ends at its
    // first NUL, as the library hands texts out. The fields are not copied: they point
    // into `record` and are valid as long as its bytes are.
    static bool decodeRecord(QByteArrayView record, Fields* fields);

    // Whether a column of this declared type is text to the library's indexes (the type
    // names BLOB, CHAR, CLOB or TEXT); every other column is numeric.
    [[nodiscard]] static bool isTextType(QStringView declaredType);
    // Whether the text is a number as the library reads one: an optional sign, digits,
    // optionally a fraction and an exponent.
    [[nodiscard]] static bool isNumber(QByteArrayView text);
    // The library's own reading of a number (an extended-precision sum of the digits).
    [[nodiscard]] static double numberFromText(QByteArrayView text);
    // Whether the library and a correctly rounding reader both read `text` as `value`,
    // the sign of a zero included.
    [[nodiscard]] static bool readsBackAs(QByteArrayView text, double value);
    // A text of `value` that both read back as it: "%.17g" with a decimal point where that
    // does, else the first of the neighbouring 17-digit forms that does (1.0e-300 as
    // 1.0000000000000001e-300), with the point moved where the library's scaling by 1e64
    // is too far off (DBL_MAX as its 17 digits, 229 zeros and e+63). An infinity, which
    // neither reads, as "%.17g" writes it.
    [[nodiscard]] static QByteArray numberText(double value);
    // The text of a number that sorts under memcmp as the numbers do: a sign character,
    // two base-64 digits of a base-64 exponent, up to ten base-64 digits of the mantissa.
    [[nodiscard]] static QByteArray sortableNumber(double value);
    // Appends one field of an index key: "a" for NULL, "b" and the sortable number for a
    // number in a numeric column, "c" and the text otherwise; each ends with a NUL.
    static void appendIndexField(QByteArray& key, const Field& value, bool textColumn);
    // A table row's key in an index: one field for each indexed column (the position of
    // the column in the row, and whether the column is text), the INTEGER PRIMARY KEY
    // column (`rowidColumn`) taking the rowid, then the row's own key.
    [[nodiscard]] static QByteArray indexKey(const Fields& row, qint32 rowid, const QList<int>& columns,
                                             const QList<bool>& textColumns, int rowidColumn);
    // Compares two keys as the b-trees order them: memcmp, a shorter prefix first.
    [[nodiscard]] static int compareKeys(QByteArrayView a, QByteArrayView b);

    // A stored text as a string: UTF-8, as the library stores text when built for it, or
    // ISO 8859-1 (its other build) when the bytes are not valid UTF-8. A leading U+FEFF is
    // part of the text and stays.
    [[nodiscard]] static QString textFromBytes(QByteArrayView bytes);
    // A stored value as SQLite 3 is to keep it: a text of the very bytes stored, a string
    // where they are UTF-8 (a leading U+FEFF kept) and else a VTUndecodedText, which binds
    // as a text of those bytes.
    [[nodiscard]] static QVariant valueFromBytes(QByteArrayView bytes);
};
