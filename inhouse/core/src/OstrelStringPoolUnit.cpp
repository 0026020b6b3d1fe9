#include "inhouse/OstrelStringPoolUnit.h"

#include "inhouse/OstrelHashesUnit.h"

#include <memory>

namespace inhouse {

namespace {

struct TOstrelStringEntry {
    QString Value;
    TOstrelStringEntry* Next;
};

struct TThreadPool {
    int32_t Capacity = 0;
    std::unique_ptr<TOstrelStringEntry*[]> Buckets;

    ~TThreadPool() { Free(); }

    void ClearEntries() {
        if (!Buckets)
            return;
        for (int32_t i = 0; i < Capacity; ++i) {
            TOstrelStringEntry* entry = Buckets[i];
            Buckets[i] = nullptr;
            while (entry) {
                TOstrelStringEntry* next = entry->Next;
                delete entry;
                entry = next;
            }
        }
    }

    void Free() {
        ClearEntries();
        Buckets.reset();
    }
};

// Freed when its thread ends, so a thread that forgets Shutdown leaks nothing.
thread_local TThreadPool tPool;

} // namespace

void TOstrelStringPool::Initialize(int32_t capacity) {
    tPool.Free();
    tPool.Capacity = capacity > 0 ? capacity : 0;
    if (tPool.Capacity > 0)
        tPool.Buckets.reset(new TOstrelStringEntry*[tPool.Capacity]());
}

QString TOstrelStringPool::Intern(const QString& s) {
    if (!tPool.Buckets)
        return s;
    TOstrelStringEntry*& head = tPool.Buckets[OstrelStringHash(s) % static_cast<uint32_t>(tPool.Capacity)];
    for (TOstrelStringEntry* entry = head; entry; entry = entry->Next)
        if (entry->Value == s)
            return entry->Value;
    // Raw data (QString::fromRawData) would share the caller's buffer: pool a copy instead.
    QString value = s.data_ptr().isMutable() || s.isNull() ? s : QString(s.constData(), s.size());
    head = new TOstrelStringEntry{std::move(value), head};
    return head->Value;
}

void TOstrelStringPool::Clear() {
    tPool.ClearEntries();
}

void TOstrelStringPool::Shutdown() {
    tPool.Free();
    tPool.Capacity = 0;
}

int32_t TOstrelStringPool::Capacity() {
    return tPool.Capacity;
}

bool TOstrelStringPool::Initialized() {
    return tPool.Buckets != nullptr;
}

} // namespace inhouse
