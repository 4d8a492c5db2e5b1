#pragma once

#include "VTException.h"

#include <QCoreApplication>
#include <QThread>

// Broken invariants raise an internal-inconsistency exception that carries the text,
// the source file and the line, so that tests can check the text and the program
// stops loudly instead of going on with bad state.
namespace VTAssertDetail {
[[noreturn]] void fail(const char* condition, const QString& text, const char* file, int line);
}

#define VT_ASSERT(cond, text)                                                                      \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::VTAssertDetail::fail(#cond, QString(text), __FILE__, __LINE__);                      \
    } while (false)

#define VT_ASSERT_MAIN_THREAD()                                                                    \
    VT_ASSERT(!QCoreApplication::instance()                                                        \
                  || QThread::currentThread() == QCoreApplication::instance()->thread(),           \
              "Must be called on the main thread.")
