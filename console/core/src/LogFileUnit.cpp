/*
 * Loads and saves log files. A plain file is four magic bytes followed by packets. An encrypted
 * one is a different magic, then the IV, then AES-CBC data whose first four decrypted bytes must
 * be the plain magic. Loading asks for a key until one decrypts that magic or the asker declines,
 * pausing after each wrong key. Packets are read on one thread or through TPacketBatchReader and
 * added to the project inside progress and update scopes, and any error past the magic becomes
 * ELogFileLoadStopped with the count kept. Saving writes the magic and then each packet through
 * TUtils::SaveFileAtomically, stopping when cancelled.
 */
#include "console/LogFileUnit.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <climits>
#include <cstring>

#include "console/ByteReaders.h"
#include "console/ConfigUnit.h"
#include "console/ControlCommandUnit.h"
#include "console/EntryArenaUnit.h"
#include "console/LogEntryUnit.h"
#include "console/PacketBatchReaderUnit.h"
#include "console/PacketUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/SharedQuestionsUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelStreamsUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("Project");

namespace console {

namespace {

const char kPlainMagic[4] = {'V', 'L', 'G', 'F'};
const char kEncryptedMagic[4] = {'V', 'L', 'G', 'E'};
constexpr int64_t kEncryptedPrefixSize = 20; // the magic and the vector, in the clear
constexpr int64_t kInnerMagicSize = 4;       // the plain magic, the first bytes encrypted

QString PacketsText(int64_t count) {
    return QStringLiteral("%1 packets").arg(count);
}

// Closes the progress and the update bracket on every way out of a load or save.
class TProgressScope {
public:
    TProgressScope(IProgress& progress, const QString& title, const QString& message, int64_t maxValue)
        : FProgress(progress) {
        FProgress.BeginProgress(title, message, maxValue);
    }
    ~TProgressScope() {
        FProgress.EndProgress();
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IProgress& FProgress;
};

class TUpdateScope {
public:
    explicit TUpdateScope(TProject& project) : FProject(project) {
        FProject.BeginUpdate();
    }
    ~TUpdateScope() {
        FProject.EndUpdate();
    }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TProject& FProject;
};

// Wipes the entry on every way out of a load.
class TWipeScope {
public:
    explicit TWipeScope(TSecretKeyEntry& entry) : FEntry(entry) {}
    ~TWipeScope() {
        FEntry.Wipe();
    }
    TWipeScope(const TWipeScope&) = delete;
    TWipeScope& operator=(const TWipeScope&) = delete;

private:
    TSecretKeyEntry& FEntry;
};

bool ReadMagic(varlo::TVlStream& stream, char (&magic)[4]) {
    // A read may return fewer bytes than asked, so it loops. A zero read means the stream ended,
    // so a file under four bytes is rejected.
    size_t got = 0;
    while (got < sizeof magic) {
        size_t n = stream.Read(magic + got, sizeof magic - got);
        if (n == 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

void TSecretKeyEntry::Wipe() {
    VL_METHOD();
    if (!Text.isEmpty()) {
        // data() detaches first, so only this copy is overwritten, which is the one
        // the load held.
        QChar* chars = Text.data();
        varlo::SecureWipe(chars, static_cast<size_t>(Text.size()) * sizeof(QChar));
    }
    Text.clear();
    ShowClearText = false;
}

// The key has a fixed size and starts zeroed. The UTF-8 bytes are copied in, cut at the key size,
// so a three-byte text fills three bytes and leaves the rest zero. The temporary UTF-8 copy is
// wiped.
varlo::TVlSecureBytes SecretKeyFromText(const QString& text) {
    VL_METHOD();
    varlo::TVlSecureBytes key(varlo::kEncryptionKeySize, 0);
    QByteArray utf8 = text.toUtf8();
    std::memcpy(key.data(), utf8.constData(), std::min<size_t>(key.size(), static_cast<size_t>(utf8.size())));
    varlo::SecureWipe(utf8.data(), static_cast<size_t>(utf8.size()));
    return key;
}

ELogFileLoadStopped::ELogFileLoadStopped(const QString& fileName, int64_t packetsKept, const QString& reason)
    : EConsoleError(QStringLiteral("Loading \"%1\" stopped after %2: %3")
                        .arg(fileName, PacketsText(packetsKept), reason)),
      FFileName(fileName), FPacketsKept(packetsKept) {
    VL_METHOD();
}

// The reset question, the clear setting, the sleep and the clock are held as function objects,
// each replaceable, with defaults reading the config, sleeping the thread and using wall-clock
// milliseconds.
TLogFiles::TLogFiles(TProject& project, IProgress& progress, ISecretKeyAsker* keyAsker)
    : FProject(project), FProgress(progress), FKeyAsker(keyAsker),
      FAskForReset([] { return TSharedQuestions(GetConfigFile()).AskForReset(); }),
      FIgnoreClear([] { return GetConfigFile().IgnoreClear(); }),
      FSleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }),
      FTicks([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    VL_METHOD();
}

template <class Stream> void TLogFiles::LoadLoop(Stream& source, int64_t byteCount, int64_t& count) {
    VL_METHOD();
    // byteCount limits how far the buffered stream reads and sets the progress range.
    inhouse::TOstrelBufferedInputStream buffered(source, inhouse::TOstrelBufferedInputStream::kDefaultCapacity,
                                                 byteCount);
    TProgressScope progress(FProgress, QStringLiteral("Loading ..."), QStringLiteral("Loading log file. Please wait ..."),
                            byteCount);
    TUpdateScope update(FProject);
    const bool ignoreClear = FIgnoreClear();
    count = 0;
    int64_t lastTick = FTicks();
    // The single-thread path checks the clock only once every kTickStride packets.
    uint32_t untilTick = kTickStride;
    auto refresh = [&](int64_t position) {
        const int64_t now = FTicks();
        // Progress and message processing run at most once per kProgressInterval milliseconds.
        if (now - lastTick > kProgressInterval) {
            lastTick = now;
            FProgress.UpdateSubMessage(PacketsText(count));
            FProgress.UpdateProgress(position);
            FProgress.ProcessMessages();
        }
    };
    auto append = [&](std::unique_ptr<TPacket> packet) {
        // A skipped type's body has been consumed: the rest of the file still counts.
        if (packet && !(ignoreClear && packet->PacketType() == ptControlCommand)) {
            FProject.NewPacket(std::move(packet));
            ++count;
        }
    };

    // FLoadThreads of zero or less means use the usable core count; one thread takes the plain
    // loop.
    const int threads = FLoadThreads > 0 ? FLoadThreads : TPacketBatchReader::UsableCores();
    if (threads <= 1) {
        // Entries built while this scope lives can take their memory from the entry arena.
        TEntryArenaScope arena;
        TStreamReader reader(buffered);
        while (!FProgress.CancelClicked()) {
            std::unique_ptr<TPacket> packet;
            try {
                packet = TPacketFactory::GetPacketFromStream(reader, true, byteCount);
            } catch (const EEndOfLogReached&) {
                break;
            }
            append(std::move(packet));
            if (--untilTick == 0) {
                untilTick = kTickStride;
                refresh(reader.Position());
            }
        }
    } else {
        // Decoding threads build the packets; they are appended here, in file order.
        TPacketBatchReader batches(buffered, byteCount, threads, FLoadBatchBytes);
        TPacketBatchReader::TBatch batch;
        bool cancelled = false;
        while (!cancelled && batches.Next(batch)) {
            for (auto& packet : batch.Packets) {
                if (FProgress.CancelClicked()) {
                    cancelled = true;
                    break;
                }
                if (packet && packet->PacketType() == ptLogEntry)
                    static_cast<TLogEntry&>(*packet).AssignNextID();
                append(std::move(packet));
            }
            if (cancelled)
                break;
            // Packets before the error are already in the project. The error is rethrown unless
            // the user cancelled.
            if (batch.Error) {
                if (FProgress.CancelClicked())
                    break;
                std::rethrow_exception(batch.Error);
            }
            refresh(batch.EndPosition);
        }
        if (!cancelled)
            FProgress.CancelClicked(); // polled at the end, as the reading loop does
    }
    FProgress.UpdateSubMessage(PacketsText(count));
    FProgress.ProcessMessages();
}

void TLogFiles::LoadLogFile(const QString& fileName, bool askForReset) {
    VL_METHOD();
    // The reset question is asked only when the project already holds packets.
    if (askForReset && FProject.Packets().Count() > 0 && FAskForReset())
        FProject.ClearAll();

    varlo::TVlFileStream file(QFile::encodeName(fileName).toStdString(), varlo::TVlFileStream::fmOpenRead);
    const int64_t fileSize = file.Size();
    char magic[4] = {};
    int64_t count = 0;
    if (!ReadMagic(file, magic))
        throw ENotALogFile(QStringLiteral("The specified file is not a valid log file!"));
    // Past the magic the packets read stay in the project whatever stops the load: the error
    // says which file they came from.
    const auto load = [&](auto& stream, int64_t byteCount) {
        try {
            LoadLoop(stream, byteCount, count);
        } catch (const std::exception& e) {
            throw ELogFileLoadStopped(fileName, count, QString::fromUtf8(e.what()));
        }
    };

    if (std::memcmp(magic, kPlainMagic, 4) == 0) {
        // The packets fill the bytes after the magic, and a file holding only the magic loads
        // nothing.
        if (fileSize > file.Position())
            load(file, fileSize - file.Position());
    } else if (std::memcmp(magic, kEncryptedMagic, 4) == 0) {
        TSecretKeyEntry entry;
        TWipeScope wipe(entry);
        for (;;) {
            // With no asker, or when the asker declines, the load returns without logging or
            // calling FOnLoadedFile.
            if (!FKeyAsker || !FKeyAsker->AskSecretKey(entry))
                return;
            varlo::TVlSecureBytes key = SecretKeyFromText(entry.Text);
            varlo::TVlIVector iv{};
            // Skips the outer magic to read the IV, and is repeated on each attempt so a retry
            // starts from the same place.
            file.SetPosition(4);
            char inner[4] = {};
            bool read = false;
            try {
                file.ReadBuffer(iv.data(), iv.size());
                read = true;
            } catch (const varlo::EVarloError&) {
            }
            // A file too short for the IV is not a log file.
            if (!read)
                throw ENotALogFile(QStringLiteral("The specified file is not a valid log file!"));
            varlo::TVlAesCipher cipher(key, varlo::cmCBC);
            cipher.SetIV(iv);
            inhouse::TDecryptStream decrypt(&file, &cipher);
            // A wrong key decrypts the first block to other bytes, so the inner magic check is the
            // key test.
            if (ReadMagic(decrypt, inner) && std::memcmp(inner, kPlainMagic, 4) == 0) {
                // Only whole blocks decrypt: a file cut inside one (still being written, a
                // copy interrupted) ends at the last complete packet, as a plain file does.
                const auto blockSize = static_cast<int64_t>(varlo::kAesBlockSize);
                const int64_t cipherSize = fileSize - kEncryptedPrefixSize;
                // For example, a 1000-byte file gives 980 cipher bytes. Cut to whole 16-byte
                // blocks that is 976, and minus the inner magic 972 bytes of packets.
                const int64_t plainSize = cipherSize / blockSize * blockSize - kInnerMagicSize;
                if (plainSize > 0)
                    load(decrypt, plainSize);
                break;
            }
            // Rewinds before the pause and the message, so the next attempt rereads the IV.
            file.SetPosition(4);
            FSleep(kWrongKeyPause);
            inhouse::Dialogs().ShowErrorBox(
                QStringLiteral("Sorry, but the specified secret key is incorrect. Please try again."));
        }
    } else {
        throw ENotALogFile(QStringLiteral("The specified file is not a valid log file!"));
    }
    // Reached only when a file was actually read, plain or decrypted with the right key.
    SelfLog("Project", skMessage,
            QStringLiteral("Log file loaded: %1 (%2 packets)").arg(fileName).arg(count));
    if (FOnLoadedFile)
        FOnLoadedFile(fileName);
}

bool TLogFiles::SaveLogFile(const QString& fileName, const std::vector<TPacket*>* packets) {
    VL_METHOD();
    std::vector<TPacket*> all;
    // With no list given, every project packet is saved in store order.
    if (!packets) {
        TPacketManager& store = FProject.Packets();
        all.reserve(static_cast<size_t>(store.Count()));
        for (int32_t i = 0; i < store.Count(); ++i)
            all.push_back(store.Packets(i));
        packets = &all;
    }
    const auto total = static_cast<int64_t>(packets->size());
    TProgressScope progress(FProgress, QStringLiteral("Saving ..."), QStringLiteral("Saving log file. Please wait ..."),
                            total);
    return TUtils::SaveFileAtomically(fileName, [&](QIODevice& file) {
        // A failed magic write throws with the device's error text.
        if (file.write(kPlainMagic, 4) != 4)
            throw EConsoleError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        int64_t written = 0;
        int64_t lastTick = FTicks();
        bool cancelled = false;
        for (TPacket* packet : *packets) {
            if (FProgress.CancelClicked()) {
                cancelled = true;
                break;
            }
            packet->SaveToStream(file);
            ++written;
            const int64_t now = FTicks();
            if (now - lastTick > kProgressInterval) {
                lastTick = now;
                FProgress.UpdateSubMessage(PacketsText(written));
                FProgress.UpdateProgress(written);
                FProgress.ProcessMessages();
            }
        }
        FProgress.UpdateSubMessage(PacketsText(total));
        FProgress.ProcessMessages();
        // Cancelling makes the writer return false, and SaveLogFile returns whatever
        // SaveFileAtomically returns.
        return !cancelled;
    });
}

bool TLogFiles::SaveCustomLogFile(const QString& fileName, const TBuildPacketListOptions& options) {
    VL_METHOD();
    // Keeps the project locked for action while the list is built and saved, and unlocks on every
    // way out, including exceptions.
    struct TActionLock {
        TProject& Project;
        explicit TActionLock(TProject& project) : Project(project) { Project.LockForAction(true); }
        ~TActionLock() { Project.LockForAction(false); }
        TActionLock(const TActionLock&) = delete;
        TActionLock& operator=(const TActionLock&) = delete;
    } lock(FProject);
    std::vector<TPacket*> packets;
    FProject.BuildPacketList(options, packets);
    return SaveLogFile(fileName, &packets);
}

} // namespace console
