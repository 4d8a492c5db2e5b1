/*
 * Looks up four libmagic functions at run time and records whether the library is usable.
 */
#include "MagicLibrary.h"

#include "VTRuntimeLibrary.h"

const MagicLibrary& MagicLibrary::shared()
{
    // Made once for the process, so a failed lookup is not tried again.
    static const MagicLibrary library;
    return library;
}

MagicLibrary::MagicLibrary()
{
    VTRuntimeLibrary library(QStringLiteral("magic"), 1);
    library.resolve(open, "magic_open");
    library.resolve(load, "magic_load");
    library.resolve(buffer, "magic_buffer");
    library.resolve(close, "magic_close");
    m_loaded = library.isUsable();
    m_errorText = library.errorText();
}
