// Log files in the console: loading plain and encrypted log files into a project and
// saving stored packets as a plain log file.
//
// Long work reports through IProgress (the progress window in the console, a recorder in
// tests) and polls its Cancel; the key of an encrypted file comes from an ISecretKeyAsker.
// Saving writes a temporary file beside the target and renames it only once complete, so
// cancelling or a failed write leaves an existing file as it was. The key text and the key
// bytes are wiped when the load ends and never logged. Main thread.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/ConsoleError.h"
#include "console/LogEntryUnit.h" // ENotALogFile
#include "varlo/VlEncryption.h"

namespace console {

class TPacket;
class TProject;
struct TBuildPacketListOptions;

// A cancellable progress display of one long operation.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void BeginProgress(const QString& title, const QString& message, int64_t maxValue) = 0;
    // A maxValue of -1 keeps the maximum.
    virtual void UpdateProgress(int64_t value, int64_t maxValue = -1) = 0;
    virtual void UpdateSubMessage(const QString& subMessage) = 0;
    // The first line, for an operation that moves to its next stage.
    virtual void UpdateMessage(const QString& message) { (void)message; }
    // The last stage of some operations can't be cancelled.
    virtual void SetCancelEnabled(bool enabled) { (void)enabled; }
    virtual bool CancelClicked() const = 0;
    // Lets the message loop run (repaint, the Cancel click).
    virtual void ProcessMessages() = 0;
    virtual void EndProgress() = 0;
};

// Shows nothing and is never cancelled: for loads and saves nobody watches.
class TNoProgress final : public IProgress {
public:
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return false; }
    void ProcessMessages() override {}
    void EndProgress() override {}
};

// What the key dialog shows and gives back; kept across the attempts of one load and
// wiped at its end.
struct TSecretKeyEntry {
    QString Text;
    bool ShowClearText = false;
    // Overwrites the text in place, then empties it.
    void Wipe();
};

class ISecretKeyAsker {
public:
    virtual ~ISecretKeyAsker() = default;
    // Shows the key dialog prefilled with entry; false on Cancel.
    virtual bool AskSecretKey(TSecretKeyEntry& entry) = 0;
};

// The 16-byte key: the first 16 bytes of the text's UTF-8 form, padded with zero bytes.
varlo::TVlSecureBytes SecretKeyFromText(const QString& text);

// A load that a broken or unreadable packet stopped part-way; the packets before it stay in
// the project. The message names the file and the reason.
class ELogFileLoadStopped : public EConsoleError {
public:
    ELogFileLoadStopped(const QString& fileName, int64_t packetsKept, const QString& reason);
    const QString& FileName() const { return FFileName; }
    int64_t PacketsKept() const { return FPacketsKept; }

private:
    QString FFileName;
    int64_t FPacketsKept;
};

class TLogFiles {
public:
    // Progress refreshes at most this often (milliseconds).
    static constexpr int64_t kProgressInterval = 100;
    static constexpr int kWrongKeyPause = 500;
    // Packets between two looks at the clock while one thread loads; the threaded load looks
    // once a batch.
    static constexpr uint32_t kTickStride = 256;

    TLogFiles(TProject& project, IProgress& progress, ISecretKeyAsker* keyAsker = nullptr);

    // See the header comment. Fires OnLoadedFile when read to its end or cancelled in the
    // progress; not when the key dialog was cancelled or loading failed. A failure past the
    // file's magic raises ELogFileLoadStopped.
    void LoadLogFile(const QString& fileName, bool askForReset);
    // Writes packets (all stored packets for none); false when cancelled.
    bool SaveLogFile(const QString& fileName, const std::vector<TPacket*>* packets = nullptr);
    // The packets the options choose (TProject::BuildPacketList), saved while the project is
    // held for the action (released on every way out); false when cancelled.
    bool SaveCustomLogFile(const QString& fileName, const TBuildPacketListOptions& options);

    void SetOnLoadedFile(std::function<void(const QString&)> handler) { FOnLoadedFile = std::move(handler); }
    // The reset question before a load into a project that holds packets (true: clear).
    void SetAskForReset(std::function<bool()> ask) { FAskForReset = std::move(ask); }
    void SetIgnoreClear(std::function<bool()> ignoreClear) { FIgnoreClear = std::move(ignoreClear); }
    // The pause before the wrong-key message and the millisecond tick; tests drive them.
    void SetSleeper(std::function<void(int)> sleep) { FSleep = std::move(sleep); }
    void SetTicks(std::function<int64_t()> ticks) { FTicks = std::move(ticks); }
    // Threads that decode a loaded file (0: one per usable CPU; 1: the calling thread
    // alone) and the bytes of a batch they take at a time.
    void SetLoadThreads(int threads, size_t batchBytes = size_t{1} << 20) {
        FLoadThreads = threads;
        FLoadBatchBytes = batchBytes;
    }

private:
    // count: the packets appended so far, also when the loop raises.
    template <class Stream> void LoadLoop(Stream& stream, int64_t byteCount, int64_t& count);

    TProject& FProject;
    IProgress& FProgress;
    ISecretKeyAsker* FKeyAsker;
    std::function<void(const QString&)> FOnLoadedFile;
    std::function<bool()> FAskForReset;
    std::function<bool()> FIgnoreClear;
    std::function<void(int)> FSleep;
    std::function<int64_t()> FTicks;
    int FLoadThreads = 0;
    size_t FLoadBatchBytes = size_t{1} << 20;
};

} // namespace console
