/*
 * Registers with SQLite a vfs that wraps the system's default one, so that writes and truncations
 * of main database files can be seen, or refused, beforehand. layerOpen builds two file objects in
 * the one block SQLite allocates, the layer's and behind it the system's, and ties the first to
 * the slot for its resolved path. SQLite then calls through LayerMethods: layerWrite and
 * layerTruncate ask the slot's observer first, other calls go to the system's file. observe() and
 * forget() change the slot, which reaches files already open. Where both mutexes are held, the
 * registry's is taken before the slot's.
 */
#include "SQLiteFileLayer.h"

#include "SQLiteResolvedPath.h"

#include <QHash>

#include <sqlite3.h>

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Where the observer of one file is kept: each open file of it holds the slot, so that an
// observer registered (or forgotten) later reaches the connections already open.
struct Slot
{
    std::mutex mutex;
    std::shared_ptr<SQLiteFileLayer::Observer> observer;

    // Hands out a copy and drops the lock, so the observer runs unlocked and stays alive for a
    // call in progress even if it is replaced or forgotten meanwhile.
    std::shared_ptr<SQLiteFileLayer::Observer> current()
    {
        std::lock_guard lock(mutex);
        return observer;
    }
};

struct Registry
{
    // Also covers decisions made on a slot's use count: the map's slots are copied only under it,
    // so no new holder can appear between the check and the removal.
    std::mutex mutex;
    QHash<QByteArray, std::shared_ptr<Slot>> byPath;
};

Registry& registry()
{
    // Allocated once and not deleted, so that a file closed while static objects are being
    // destroyed still finds the map and its mutex.
    static Registry* shared = new Registry;
    return *shared;
}

std::shared_ptr<Slot> slotFor(const QByteArray& resolved)
{
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    // A path seen for the first time gets a null entry, filled under the same lock, so two
    // connections opening one file at once share a slot.
    std::shared_ptr<Slot>& slot = all.byPath[resolved];
    if (!slot)
        slot = std::make_shared<Slot>();
    return slot;
}

// A main database file opened through the layer: our methods in front, the system's file
// behind them. Journals and logs are the system's files themselves (see layerOpen).
struct LayerFile
{
    // Must stay the first member: SQLite knows the object only as a sqlite3_file*, and layerOf()
    // casts that pointer straight back.
    sqlite3_file base;
    // Plain pointers, because SQLite provides raw memory and runs no constructor or destructor on
    // it; layerOpen allocates both objects and layerClose deletes them.
    std::shared_ptr<Slot>* slot;
    QByteArray* resolved;
    // The system's file follows, aligned as SQLite aligns its own.
};

// Rounds up to a multiple of 16: with 8-byte pointers a LayerFile takes 24 bytes, and (24 + 15) &
// ~15 gives 32.
constexpr size_t RealOffset = (sizeof(LayerFile) + 15) & ~size_t(15);

// Set in layerVfs before the layer is registered, which is why the functions SQLite calls through
// the layer use it unchecked.
sqlite3_vfs* realVfs = nullptr;

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RealOffset);
}

LayerFile* layerOf(sqlite3_file* file)
{
    return reinterpret_cast<LayerFile*>(file);
}

SQLiteFileLayer::Observer::Reader readerOf(sqlite3_file* real)
{
    // Holds the bare file pointer, so the reader is usable only while that file is open. SQLite
    // reports a short read as an error code, which answers false here.
    return [real](char* data, qint64 length, qint64 offset) {
        return real->pMethods->xRead(real, data, int(length), offset) == SQLITE_OK;
    };
}

int layerClose(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    LayerFile* layer = layerOf(file);
    {
        // The slot goes with its last file unless an observer still waits in it.
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        const auto found = all.byPath.constFind(*layer->resolved);
        // A count of 2 means the map's copy and this file's own: no other open file and no
        // observe() in progress holds the slot.
        if (found != all.byPath.constEnd() && found.value() == *layer->slot && layer->slot->use_count() == 2
            && !(*layer->slot)->current())
            all.byPath.remove(*layer->resolved);
    }
    delete layer->slot;
    delete layer->resolved;
    layer->slot = nullptr;
    layer->resolved = nullptr;
    return rc;
}

// Passes a call on to the system's file behind the layer's, unchanged.
template <auto Method, typename... Arguments>
int forward(sqlite3_file* file, Arguments... arguments)
{
    sqlite3_file* real = realOf(file);
    // Method points to a field of sqlite3_io_methods, so ->* picks that function out of the system
    // file's own table; it must be given `real`, not the layer's file.
    return (real->pMethods->*Method)(real, arguments...);
}

int layerWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(file);
    const auto observer = (*layerOf(file)->slot)->current();
    // Asked before xWrite, while the reader still sees the old bytes; a refusal leaves the file
    // untouched.
    if (observer && !observer->willWrite(offset, amount, readerOf(real)))
        return SQLITE_IOERR_WRITE;
    return real->pMethods->xWrite(real, data, amount, offset);
}

int layerTruncate(sqlite3_file* file, sqlite3_int64 newSize)
{
    sqlite3_file* real = realOf(file);
    if (const auto observer = (*layerOf(file)->slot)->current()) {
        sqlite3_int64 size = 0;
        // An observer needs the current size, so a size that cannot be read refuses the truncation
        // just as the observer's own NO does.
        if (real->pMethods->xFileSize(real, &size) != SQLITE_OK
            || !observer->willTruncate(newSize, size, readerOf(real)))
            return SQLITE_IOERR_TRUNCATE;
    }
    return real->pMethods->xTruncate(real, newSize);
}

// LayerMethods states version 3 whatever the system's file offers, so the shared-memory calls
// check for version 2 themselves before touching fields that an older table lacks.
int layerShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmMap(real, region, size, extend, memory) : SQLITE_IOERR;
}

int layerShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmLock(real, offset, count, flags) : SQLITE_IOERR;
}

void layerShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion >= 2)
        real->pMethods->xShmBarrier(real);
}

int layerShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmUnmap(real, deleteFlag) : SQLITE_OK;
}

// A null pointer with SQLITE_OK tells SQLite that no mapping is available, and it falls back to
// xRead.
int layerFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion >= 3)
        return real->pMethods->xFetch(real, offset, amount, pointer);
    *pointer = nullptr;
    return SQLITE_OK;
}

int layerUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->iVersion >= 3 ? real->pMethods->xUnfetch(real, offset, pointer) : SQLITE_OK;
}

// Filled by position: the entries must keep the field order of sqlite3_io_methods. The table's
// address also marks a file as the layer's, see systemFile().
const sqlite3_io_methods LayerMethods = {
    3,
    layerClose,
    forward<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>,
    layerWrite,
    layerTruncate,
    forward<&sqlite3_io_methods::xSync, int>,
    forward<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    forward<&sqlite3_io_methods::xLock, int>,
    forward<&sqlite3_io_methods::xUnlock, int>,
    forward<&sqlite3_io_methods::xCheckReservedLock, int*>,
    forward<&sqlite3_io_methods::xFileControl, int, void*>,
    forward<&sqlite3_io_methods::xSectorSize>,
    forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    layerShmMap,
    layerShmLock,
    layerShmBarrier,
    layerShmUnmap,
    layerFetch,
    layerUnfetch,
};

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // Only a main database is observed; any other file is the system's own, in place.
    if (!(flags & SQLITE_OPEN_MAIN_DB) || !name)
        return realVfs->xOpen(realVfs, name, file, flags, outFlags);
    sqlite3_file* real = realOf(file);
    // Clears pMethods, so that the check after xOpen does not read leftover memory.
    std::memset(real, 0, size_t(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, real, flags, outFlags);
    LayerFile* layer = layerOf(file);
    // Decided by pMethods and not by rc: SQLite calls xClose even after a failed open if the
    // methods are set, so the system's file must then stay reachable through the layer. With null
    // methods no xClose follows, hence nothing is allocated.
    if (!real->pMethods) {
        layer->base.pMethods = nullptr;
        return rc;
    }
    layer->resolved = new QByteArray(SQLiteResolvedPath::of(QByteArray(name)));
    layer->slot = new std::shared_ptr<Slot>(slotFor(*layer->resolved));
    layer->base.pMethods = &LayerMethods;
    return rc;
}

// Like the functions below, passes realVfs on instead of the layer's vfs, whose private data
// pointer is left null and would not serve the system's functions.
int layerDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return realVfs->xDelete(realVfs, name, syncDir);
}

int layerAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return realVfs->xAccess(realVfs, name, flags, result);
}

int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}

void* layerDlOpen(sqlite3_vfs*, const char* name)
{
    return realVfs->xDlOpen(realVfs, name);
}

void layerDlError(sqlite3_vfs*, int size, char* message)
{
    realVfs->xDlError(realVfs, size, message);
}

// A function that returns a function pointer: it takes the vfs, the library handle and the symbol,
// and returns a void (*)(void).
void (*layerDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return realVfs->xDlSym(realVfs, handle, symbol);
}

void layerDlClose(sqlite3_vfs*, void* handle)
{
    realVfs->xDlClose(realVfs, handle);
}

int layerRandomness(sqlite3_vfs*, int size, char* out)
{
    return realVfs->xRandomness(realVfs, size, out);
}

int layerSleep(sqlite3_vfs*, int microseconds)
{
    return realVfs->xSleep(realVfs, microseconds);
}

int layerCurrentTime(sqlite3_vfs*, double* now)
{
    return realVfs->xCurrentTime(realVfs, now);
}

int layerGetLastError(sqlite3_vfs*, int size, char* out)
{
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, size, out) : 0;
}

// This field and the system-call ones below came with later vfs versions; layerVfs turns down
// anything under version 3, so they can be read here.
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return realVfs->xCurrentTimeInt64(realVfs, now);
}

int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return realVfs->xSetSystemCall(realVfs, name, call);
}

sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name)
{
    return realVfs->xGetSystemCall(realVfs, name);
}

const char* layerNextSystemCall(sqlite3_vfs*, const char* name)
{
    return realVfs->xNextSystemCall(realVfs, name);
}

constexpr char LayerName[] = "tabulo-observed";

sqlite3_vfs* layerVfs()
{
    // Runs once, even with several threads arriving together. A failure is remembered too: later
    // calls return null without trying again.
    static sqlite3_vfs* registered = [] () -> sqlite3_vfs* {
        // Looked up before the layer is registered, so the default found here cannot be the layer
        // itself.
        realVfs = sqlite3_vfs_find(nullptr);
        if (!realVfs || realVfs->iVersion < 3) {
            spdlog::error("SQLite's file layer cannot be observed: it is missing or too old.");
            return nullptr;
        }
        // Static because SQLite keeps the pointer, and links its list of vfs through the object.
        static sqlite3_vfs vfs{};
        vfs.iVersion = 3;
        // SQLite allocates this many bytes per file: the layer's part plus the system's. Files
        // opened in place use only the beginning.
        vfs.szOsFile = int(RealOffset) + realVfs->szOsFile;
        vfs.mxPathname = realVfs->mxPathname;
        vfs.zName = LayerName;
        vfs.xOpen = layerOpen;
        vfs.xDelete = layerDelete;
        vfs.xAccess = layerAccess;
        vfs.xFullPathname = layerFullPathname;
        vfs.xDlOpen = layerDlOpen;
        vfs.xDlError = layerDlError;
        vfs.xDlSym = layerDlSym;
        vfs.xDlClose = layerDlClose;
        vfs.xRandomness = layerRandomness;
        vfs.xSleep = layerSleep;
        vfs.xCurrentTime = layerCurrentTime;
        vfs.xGetLastError = layerGetLastError;
        vfs.xCurrentTimeInt64 = layerCurrentTimeInt64;
        vfs.xSetSystemCall = layerSetSystemCall;
        vfs.xGetSystemCall = layerGetSystemCall;
        vfs.xNextSystemCall = layerNextSystemCall;
        // The 0 leaves the system's vfs as the default, so only connections that ask for the layer
        // by name use it.
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) {
            spdlog::error("SQLite's file layer cannot be observed: the layer was not registered.");
            return nullptr;
        }
        return &vfs;
    }();
    return registered;
}

} // namespace

// Null given to sqlite3_open_v2 selects the default vfs, so a caller that passes it on unchecked
// gets a connection that is not observed.
const char* SQLiteFileLayer::vfsName()
{
    return layerVfs() ? LayerName : nullptr;
}

void SQLiteFileLayer::observe(const QString& path, std::shared_ptr<Observer> observer)
{
    const std::shared_ptr<Slot> slot = slotFor(SQLiteResolvedPath::of(path));
    std::lock_guard lock(slot->mutex);
    // Can destroy the earlier observer while the slot is locked, so an observer's destructor must
    // not call back into the layer for this file.
    slot->observer = std::move(observer);
}

void SQLiteFileLayer::forget(const QString& path)
{
    const QByteArray resolved = SQLiteResolvedPath::of(path);
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    const auto found = all.byPath.find(resolved);
    if (found == all.byPath.end())
        return;
    {
        std::lock_guard slotLock(found.value()->mutex);
        found.value()->observer.reset();
    }
    // Files still open keep the slot (and the registry keeps it for them) until they close.
    if (found.value().use_count() == 1)
        all.byPath.erase(found);
}

// Registering a vfs again with 1 only moves it to the front as the default; connections already
// open keep theirs. A null realVfs means the layer was never set up, so there is nothing to undo.
void SQLiteFileLayer::setDefault(bool isDefault)
{
    if (isDefault) {
        if (sqlite3_vfs* vfs = layerVfs())
            sqlite3_vfs_register(vfs, 1);
    } else if (realVfs) {
        sqlite3_vfs_register(realVfs, 1);
    }
}

sqlite3_file* SQLiteFileLayer::systemFile(sqlite3_file* file, sqlite3_vfs** vfs)
{
    // Only layerOpen installs LayerMethods, so any other table means there is no second file
    // behind this one and realOf() would point at unrelated memory.
    if (!file || file->pMethods != &LayerMethods)
        return file;
    *vfs = realVfs;
    return realOf(file);
}
