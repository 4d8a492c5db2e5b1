#include "MimeHelper.h"

#include "MagicBuiltinChecks.h"
#include "MagicLibrary.h"
#include "MagicRuleFilter.h"
#include "MagicSubsetDatabase.h"
#include "VTDispatch.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const MagicLibrary& magic()
{
    return MagicLibrary::shared();
}

// The rule filter and the cut databases of one rule database: what spares most blobs
// libmagic's full pass. Reading them takes a few hundred milliseconds, more than a grid's
// first screen may wait: they are made on a thread of their own, started by the first
// description that wants them, and until they are there each blob takes the full pass,
// which gives the same description.
struct MagicRules
{
    std::shared_ptr<const MagicRuleFilter> filter;
    std::shared_ptr<MagicSubsetDatabase> subsets;
};

// A libmagic cookie, with the rules for the database it loaded once they are made. A
// cookie is not safe to share between threads: one thread at a time holds it
// (MagicCookies).
class MagicCookie
{
public:
    // Loads the rule database libmagic finds on `searchPath` (its default one when null).
    explicit MagicCookie(const QByteArray& searchPath)
        : m_cookie(magic().loaded() ? magic().open(MAGIC_MIME) : nullptr)
    {
        if (m_cookie && magic().load(m_cookie, searchPath.isNull() ? nullptr : searchPath.constData()) != 0) {
            magic().close(m_cookie);
            m_cookie = nullptr;
        }
    }

    // Takes the rules of its database, once made.
    void setRules(const std::shared_ptr<const MagicRules>& rules)
    {
        if (!rules || m_rules)
            return;
        m_rules = rules;
        m_filter = rules->filter;
        m_subsets = rules->subsets;
    }
    [[nodiscard]] bool hasRules() const { return m_rules != nullptr; }
    ~MagicCookie()
    {
        if (m_cookie)
            magic().close(m_cookie);
    }
    MagicCookie(const MagicCookie&) = delete;
    MagicCookie& operator=(const MagicCookie&) = delete;

    [[nodiscard]] bool isOpen() const { return m_cookie != nullptr; }

    // libmagic's description of the bytes, or a null string; `fullPass` tells whether it
    // took libmagic's full pass over its rules.
    [[nodiscard]] QString describe(const QByteArray& data, bool* fullPass)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        const auto size = size_t(data.size());
        *fullPass = false;
        // No rule can name the data: libmagic without its rules answers the same.
        if (m_filter && filterMayWin(bytes, size) && !m_filter->binaryRulesMayMatch(bytes, size)) {
            // Binary data and text that none of libmagic's own checks claims need no pass
            // without rules: their answer is known.
            if (MagicBuiltinChecks::answersPlainBinary(bytes, size))
                return MagicBuiltinChecks::plainBinaryAnswer();
            std::optional<QString> withoutRules;
            if (QString known = MagicBuiltinChecks::answerWithoutRules(bytes, size); !known.isNull())
                withoutRules = std::move(known);
            else
                withoutRules = describeWithoutRules(bytes, size);
            if (withoutRules && !textRulesMayApply(bytes, size, *withoutRules))
                return *withoutRules;
        }
        *fullPass = true;
        // libmagic's pass over the rules that may take part gives the same answer sooner.
        if (m_subsets) {
            if (std::optional<QString> described = m_subsets->describe(bytes, size))
                return *described;
        }
        // Checks of libmagic's own that cannot claim the data are left out: the same answer
        // sooner (the filter is there only for the libmagic release those checks follow).
        const int skipped = m_filter ? MagicBuiltinChecks::checksThatCannotClaim(bytes, size) : 0;
        if (skipped != 0)
            magic().setflags(m_cookie, MAGIC_MIME | skipped);
        const std::optional<QString> described = answer(magic().buffer(m_cookie, bytes, size));
        if (skipped != 0)
            magic().setflags(m_cookie, MAGIC_MIME);
        return described.value_or(QString());
    }

private:
    // Whether the filter may answer sooner than libmagic's full pass. Its look costs time
    // that grows with the data (rules that search anywhere in it), and for data that reads
    // as text a "no" from the binary rules still leaves a pass without rules and a look at
    // the text rules, which name much text anyway. It pays where the full pass is slowest
    // for the least data: small blobs that no rule names (hashes, keys, packed numbers,
    // short strings). Elsewhere the full pass runs alone.
    static bool filterMayWin(const unsigned char* bytes, size_t size)
    {
        constexpr size_t LargestBinary = 4096;
        constexpr size_t LargestText = 64;
        if (size < 2 || size > LargestBinary)
            return false;
        if (size <= LargestText)
            return true;
        // A byte that text in an ASCII-based charset does not hold makes the data binary
        // here (UTF-16 and EBCDIC text too: the filter's answers are exact either way, only
        // its cost differs).
        for (size_t i = 0; i < size; ++i) {
            const unsigned char b = bytes[i];
            if ((b < 0x20 && b != '\a' && b != '\b' && b != '\t' && b != '\n' && b != '\v' && b != '\f'
                 && b != '\r' && b != 0x1b)
                || b == 0x7f)
                return true;
        }
        return false;
    }

    static std::optional<QString> answer(const char* description)
    {
        if (!description)
            return std::nullopt;
        return *description ? QString::fromUtf8(description) : QString();
    }

    std::optional<QString> describeWithoutRules(const unsigned char* bytes, size_t size)
    {
        if (magic().setflags(m_cookie, MAGIC_MIME | MAGIC_NO_CHECK_SOFT) != 0)
            return std::nullopt;
        std::optional<QString> description = answer(magic().buffer(m_cookie, bytes, size));
        magic().setflags(m_cookie, MAGIC_MIME);
        return description;
    }

    // Whether libmagic would run its text rules on the data, on a text whose ASCII
    // characters a text rule may match. It runs them after the binary rules matched
    // nothing, on the data less its trailing NULs when that looks like text in some
    // charset; that charset is the one libmagic names for those bytes on their own.
    bool textRulesMayApply(const unsigned char* bytes, size_t size, const QString& description)
    {
        size_t textSize = size;
        while (textSize > 1 && bytes[textSize - 1] == 0)
            --textSize;
        if (textSize < 2)
            return true;
        std::optional<QString> textDescription = description;
        if (textSize != size)
            textDescription = describeWithoutRules(bytes, textSize);
        const QString charsetKey = QStringLiteral("; charset=");
        const qsizetype charsetAt = textDescription ? textDescription->lastIndexOf(charsetKey) : -1;
        if (charsetAt < 0)
            return true;
        const QString charset = textDescription->mid(charsetAt + charsetKey.size());
        if (charset == QLatin1String("binary"))
            return false; // not text: no text rule runs
        std::string ascii;
        if (!MagicRuleFilter::asciiCharacters(bytes, textSize, charset, &ascii))
            return true;
        return m_filter->textRulesMayMatch(ascii);
    }

    magic_t m_cookie;
    std::shared_ptr<const MagicRules> m_rules;
    std::shared_ptr<const MagicRuleFilter> m_filter;
    std::shared_ptr<MagicSubsetDatabase> m_subsets;
};

// A blob as the key of a kept answer. Its hash reads at most a kilobyte of it (the size,
// the first and the last 512 bytes): hashing all of a 64 KB blob would cost a good part of
// what libmagic takes to describe it. Blobs that differ only in between share a hash and
// are told apart by their bytes.
class BlobKey
{
public:
    explicit BlobKey(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        constexpr qsizetype Sampled = 512;
        const qsizetype size = m_bytes.size();
        const char* data = m_bytes.constData();
        m_hash = qHash(size);
        if (size <= 2 * Sampled) {
            m_hash = qHashBits(data, size_t(size), m_hash);
        } else {
            m_hash = qHashBits(data, Sampled, m_hash);
            m_hash = qHashBits(data + size - Sampled, Sampled, m_hash);
        }
    }

    bool operator==(const BlobKey& other) const { return m_hash == other.m_hash && m_bytes == other.m_bytes; }
    friend size_t qHash(const BlobKey& key, size_t seed = 0) { return key.m_hash ^ seed; }

private:
    QByteArray m_bytes;
    size_t m_hash = 0;
};

// Cookies outlive the threads that use them: a copy reads each block of rows on threads
// of its own, and a new cookie reads libmagic's whole database (tens of milliseconds).
// A thread takes a cookie for one description and gives it back. Cookies are kept apart
// by the MAGIC variable they were opened under, which names the database libmagic loads.
struct MagicRulesMakerJoin
{
    ~MagicRulesMakerJoin();
};

class MagicCookies
{
public:
    static MagicCookies& shared()
    {
        // Never destroyed: the library the cookies belong to stays loaded to the end.
        static MagicCookies* const cookies = (MagicLibrary::shared(), new MagicCookies);
        // The thread that makes rules ends before the statics made before it go.
        static const MagicRulesMakerJoin joinAtExit;
        return *cookies;
    }

    std::unique_ptr<MagicCookie> take(const QByteArray& database)
    {
        if (std::unique_ptr<MagicCookie> cookie = takeKept(database))
            return cookie;
        return open(database);
    }

    // Opens cookies for `database` and keeps them for the descriptions to come, until
    // `count` are kept.
    void keep(const QByteArray& database, int count)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (std::count_if(m_kept.begin(), m_kept.end(), [&](const auto& kept) { return kept.first == database; })
                    >= count)
                    return;
            }
            give(database, open(database));
        }
    }

    void give(const QByteArray& database, std::unique_ptr<MagicCookie> cookie)
    {
        constexpr size_t MostKept = 64;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.size() < MostKept)
            m_kept.emplace_back(database, std::move(cookie));
    }

    // The rules of the database the MAGIC variable `database` names, once made; the first
    // call starts making them on a thread of their own and answers none.
    std::shared_ptr<const MagicRules> rules(const QByteArray& database)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (const auto made = m_rules.find(database); made != m_rules.end())
            return made->second;
        if (!m_making.insert(database).second)
            return nullptr;
        // The thread of another database's rules is waited for outside the lock, which it
        // takes to hand its rules in.
        std::thread previous = std::move(m_maker);
        m_maker = std::thread([this, database] {
            // The search path is asked for where libmagic loads databases, one at a time;
            // the rules are read from it without libmagic.
            QString path;
            {
                std::lock_guard<std::mutex> opening(m_opening);
                path = MagicRuleFilter::defaultSearchPath();
            }
            // Making them takes a processor for a few hundred milliseconds, while the
            // window's thread describes the blobs it shows with libmagic's full pass: where
            // the processors are all busy, that thread comes first. (Lowered once no lock a
            // description takes is held here any more.)
            setpriority(PRIO_PROCESS, id_t(gettid()), MakerNiceness);
            auto made = std::make_shared<MagicRules>();
            made->filter = MagicRuleFilter::forSearchPath(path);
            if (made->filter)
                made->subsets = MagicSubsetDatabase::forSearchPath(path);
            std::lock_guard<std::mutex> done(m_mutex);
            m_rules.emplace(database, std::move(made));
        });
        lock.unlock();
        if (previous.joinable())
            previous.join();
        return nullptr;
    }

    // Waits for the thread that makes rules, when one runs.
    void waitForMaker()
    {
        std::thread maker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            maker = std::move(m_maker);
        }
        if (maker.joinable())
            maker.join();
    }

    // Whether the rules of `database` are made (waits for them when `wait` is set).
    bool rulesMade(const QByteArray& database, bool wait)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_rules.count(database) != 0)
                    return true;
                if (!wait || m_making.count(database) == 0)
                    return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    MagicCookies() = default;
    ~MagicCookies() = default;

    // The niceness of the thread that makes rules: a tenth or less of a processor that a
    // thread of the usual niceness wants too, all of one that none does.
    static constexpr int MakerNiceness = 10;

    // A new cookie for `database`. libmagic finds its default search path in a static
    // buffer that each look-up frees and makes again, and sets up tables of its own at its
    // first load: the first cookie of a database is opened one at a time, and the search
    // path it found is given to the others, which open side by side (a thread that shows
    // blobs does not wait for others' cookies).
    std::unique_ptr<MagicCookie> open(const QByteArray& database)
    {
        std::optional<QByteArray> known;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto found = m_searchPaths.find(database); found != m_searchPaths.end())
                known = found->second;
        }
        if (known)
            return std::make_unique<MagicCookie>(*known);
        std::lock_guard<std::mutex> opening(m_opening);
        QByteArray searchPath;
        if (magic().loaded()) {
            const char* found = magic().getpath(nullptr, 0);
            searchPath = found ? QByteArray(found) : QByteArray();
        }
        auto cookie = std::make_unique<MagicCookie>(searchPath);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_searchPaths.emplace(database, searchPath);
        return cookie;
    }

    std::unique_ptr<MagicCookie> takeKept(const QByteArray& database)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept) {
            if (kept->first == database) {
                std::unique_ptr<MagicCookie> cookie = std::move(kept->second);
                m_kept.erase(std::next(kept).base());
                return cookie;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    std::mutex m_opening;
    // The search path of each database whose first cookie is open.
    std::map<QByteArray, QByteArray> m_searchPaths;
    std::vector<std::pair<QByteArray, std::unique_ptr<MagicCookie>>> m_kept;
    // The rules made, by database, and the databases whose rules are in the making.
    std::map<QByteArray, std::shared_ptr<const MagicRules>> m_rules;
    std::set<QByteArray> m_making;
    std::thread m_maker;
};


MagicRulesMakerJoin::~MagicRulesMakerJoin()
{
    MagicCookies::shared().waitForMaker();
}

// One description of `data` by a cookie of `database`, without the kept answers; none
// where libmagic could not load its database. `fullPass` as MagicCookie::describe.
std::optional<QString> describeOnce(const QByteArray& data, const QByteArray& database, bool* fullPass)
{
    MagicCookies& cookies = MagicCookies::shared();
    std::unique_ptr<MagicCookie> cookie = cookies.take(database);
    // A cookie that could not load its database is kept too: the next description does
    // not read the database again to fail the same way.
    const bool open = cookie->isOpen();
    if (open && !cookie->hasRules())
        cookie->setRules(cookies.rules(database));
    std::optional<QString> answer;
    if (open)
        answer = cookie->describe(data, fullPass);
    cookies.give(database, std::move(cookie));
    return answer;
}

} // namespace

qint32 MimeHelper::fileTypeForMime(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("image/jpeg")) ? 1 : 0;
}

QString MimeHelper::mimeDescriptionForData(const QByteArray& data)
{
    // A grid asks again for every blob cell it paints, and libmagic's full pass takes up to
    // a millisecond for data it does not recognise: its answers for small blobs are kept
    // (keyed by their bytes, up to 4 MB of them a thread), for the rule database they came
    // from (the one the MAGIC variable names, which the cookies are kept by too): when
    // that changes, the kept answers go.
    constexpr qsizetype KeptSize = 64 * 1024;
    struct KeptAnswers
    {
        QByteArray database;
        QCache<BlobKey, QString> answers{4 * 1024 * 1024};
    };
    thread_local KeptAnswers kept;
    const QByteArray database = qgetenv("MAGIC");
    if (kept.database != database || kept.database.isNull() != database.isNull()) {
        kept.answers.clear();
        kept.database = database;
    }
    QCache<BlobKey, QString>& answers = kept.answers;
    const bool keep = data.size() <= KeptSize;
    std::optional<BlobKey> key;
    if (keep) {
        key.emplace(data);
        if (const QString* known = answers.object(*key))
            return *known;
    }
    bool fullPass = false;
    const std::optional<QString> answer = describeOnce(data, database, &fullPass);
    if (!answer)
        return {};
    // Only answers of libmagic's full pass are worth keeping: the filter's own answers take
    // a few microseconds, which a copy of a million distinct blobs would spend again on
    // keeping them. A key of its own where `data` points into memory that its owner may
    // free (it holds a share of the bytes otherwise).
    if (keep && fullPass) {
        if (QByteArray share = data; !share.data_ptr().isMutable())
            key.emplace(QByteArray(data.constData(), data.size()));
        answers.insert(std::move(*key), new QString(*answer), data.size() + 64);
    }
    return *answer;
}

void MimeHelper::prepareDescriptions()
{
    static std::atomic<bool> asked{false};
    if (asked.exchange(true))
        return;
    const QByteArray database = qgetenv("MAGIC");
    VTDispatch::global([database] {
        // Loads libmagic, the first time.
        MagicCookies& cookies = MagicCookies::shared();
        cookies.keep(database, 1);
        cookies.rules(database);
    });
}

bool MimeHelper::descriptionRulesAreMade(bool wait)
{
    const QByteArray database = qgetenv("MAGIC");
    if (wait)
        MagicCookies::shared().rules(database);
    return MagicCookies::shared().rulesMade(database, wait);
}

QString MimeHelper::mimeTypeForData(const QByteArray& data)
{
    const QString description = mimeDescriptionForData(data);
    if (description.isNull())
        return {};
    const qsizetype semicolon = description.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? description : description.left(semicolon);
}

QString MimeHelper::temporaryFolder()
{
    // Blob files are left for the application that opens them, so the folder is kept.
    static const QString folder = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/TabuloBlobs-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.isValid() ? dir.path() : QDir::tempPath();
    }();
    return folder;
}

QString MimeHelper::writeTemporaryFile(const QByteArray& data, const QString& extension, bool* ok)
{
    const QString fileName = QStringLiteral("%1.%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                         extension);
    const QString path = QDir(temporaryFolder()).filePath(fileName);
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (written)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (ok)
        *ok = written;
    return path;
}

QUrl MimeHelper::saveData(const QByteArray& data, const QString& mimeType)
{
    if (fileTypeForMime(mimeType) != 1)
        return {};
    return QUrl::fromLocalFile(writeTemporaryFile(data, QStringLiteral("png")));
}
