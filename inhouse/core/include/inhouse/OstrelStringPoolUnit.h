// Per-thread string interning: equal strings (ordinal comparison of UTF-16 code units)
// share one reference-counted copy, so repeated names of received packets share storage.
//
// Contract: every operation acts on the calling thread's own pool, so none needs a lock.
// Capacity is the size Initialize was given; the table starts with at least that many
// slots and grows as strings are added, so a lookup stays one probe or two however many
// distinct strings (titles of a large log file) the pool holds. A pooled string stays
// valid in whoever holds it after Clear or Shutdown. The pool never keeps a pointer into
// someone else's buffer: a string that does not own its characters (raw data) is copied
// before it is pooled. Intern on a thread without a pool returns its argument.
#pragma once

#include <QString>

#include <cstdint>

namespace inhouse {

class TOstrelStringPool {
public:
    TOstrelStringPool() = delete;

    // A second Initialize without Shutdown frees the first table. A capacity below 1
    // leaves the thread without a pool.
    static void Initialize(int32_t capacity);
    static QString Intern(const QString& s);
    // Intern(QString::fromUtf8(bytes, size)), without building the string when the
    // bytes are ASCII and already pooled.
    static QString InternUtf8(const char* bytes, qsizetype size);
    // Releases every pooled string; the table goes back to its initial size.
    static void Clear();
    static void Shutdown();

    static int32_t Capacity();
    static bool Initialized();
};

} // namespace inhouse
