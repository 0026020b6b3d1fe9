// Hand-over between two consoles of one user: the running console listens on a
// per-user local socket; a new console with single-instance mode on sends it its
// file list and ends.
//
// The message is the file list as UTF-8 lines, each ended by LF, then an empty line;
// at most kMaxHandOverSize bytes. The receiver answers "OK\n" once the files were
// handed on. The socket lives in the per-user socket folder (owner-only) and is
// created with user-only access; a peer of another user is dropped unread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace ui {

inline constexpr qsizetype kMaxHandOverSize = 1024 * 1024;
inline constexpr const char* kSingleInstanceName = "VarloSingleInstance";

// Empty when the list does not fit the cap (the new console then opens them itself).
std::optional<QByteArray> EncodeFileList(const QStringList& files);
// The files of a complete message; empty while incomplete; throws
// std::runtime_error when it is over the cap or not UTF-8.
std::optional<QStringList> DecodeFileList(const QByteArray& data);

class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // path: the socket's path; empty: the per-user default.
    explicit TSingleInstance(QString path = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Sends files to a running console and waits for its answer; false when
    // nobody answers or the list is too big.
    bool HandOver(const QStringList& files, int timeoutMs = 10000) const;
    // Listens for later consoles. A socket file nobody answers on is replaced;
    // false when another console answers there or listening fails.
    bool Listen();
    bool Listening() const;
    // Runs on the main thread for each handed-over list.
    void SetOnFiles(std::function<void(const QStringList&)> onFiles) { FOnFiles = std::move(onFiles); }
    const QString& Path() const { return FPath; }

private:
    void Accept();
    void Read(QLocalSocket* socket);

    QString FPath;
    QLocalServer* FServer = nullptr;
    std::function<void(const QStringList&)> FOnFiles;
};

} // namespace ui
