// SPDX-License-Identifier: MIT
// Lock files and the per-program hand-over socket (see ipc.h). Requests are one frame each:
// a 32-bit length, then the operation and its fields; the answer is one frame too.
#include "platform/win/qt/ipc.h"
#include "platform/runtime/dirs.h"
#include "platform/win/model.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

namespace win::qt {
namespace {

// The operation is the first field of a request and picks the branch in serve. The values and the
// order of the fields after them are shared between running programs, so find_remote_window,
// send_remote and serve must change together.
enum : quint32 { op_find = 1, op_copydata = 2 };

// The largest request a program sends: a WM_COPYDATA of up to max_copydata bytes (a hand-over
// record, a source position with its paths) or a find with a class and a title, with their
// fields around them. A peer that announces more is not one of ours and is dropped.
constexpr quint32 max_copydata = 3 * 4096;
constexpr quint32 max_request = max_copydata + 1024;
// Answers hold a few numbers.
constexpr quint32 max_answer = 64;
// An idle connection that has not sent its whole request by then is dropped.
constexpr int request_ms = 10000;

// "" when the directory cannot be used; the program then runs on its own, and says why once.
QString private_dir() {
    static bool told = false;
    std::string error;
    std::string dir = runtime::runtime_directory("ovelo-win", "hand-over directory", &error);
    if (dir.empty() && !told) {
        told = true;
        std::fprintf(stderr, "%s: %s\n",
                     QCoreApplication::applicationName().toLocal8Bit().constData(), error.c_str());
    }
    return QString::fromLocal8Bit(dir.c_str());
}

// Handle number to lock. A null pointer marks a handle to a lock that was already held elsewhere:
// it can be closed but has nothing to unlock.
std::map<std::uintptr_t, std::unique_ptr<QLockFile>> locks;
// Starts above zero so that a handle is never null, and only counts up, so a closed number is not
// handed out again.
std::uintptr_t next_lock = 0x100;
QPointer<QLocalServer> server;
// The sender of the WM_COPYDATA being handled, until it has its answer.
QPointer<QLocalSocket> awaiting_answer;
// True from the start of a WM_COPYDATA until its answer. Finding it false after SendMessage is how
// serve learns that reply_early has already answered.
bool serving_copydata = false;

// QDataStream writes big-endian by default, which is what the qFromBigEndian calls expect. The
// payload is appended raw, without a second length: 5 bytes become a 9-byte frame starting 00 00
// 00 05.
QByteArray frame(const QByteArray& payload) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << static_cast<quint32>(payload.size());
    out.append(payload);
    return out;
}

// The length of the frame that starts buffer, once its 4 bytes are there.
enum class Frame { partial, whole, too_long };
Frame frame_in(const QByteArray& buffer, quint32 limit, qsizetype* length) {
    if (buffer.size() < 4) return Frame::partial;
    quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > limit) return Frame::too_long;
    *length = static_cast<qsizetype>(size);
    return buffer.size() < 4 + *length ? Frame::partial : Frame::whole;
}

// A whole answer from socket, waiting up to timeout_ms for more of it; false on failure.
bool read_frame(QLocalSocket& socket, QByteArray* payload, int timeout_ms) {
    QByteArray buffer;
    qsizetype length = 0;
    for (Frame f; (f = frame_in(buffer, max_answer, &length)) != Frame::whole;) {
        if (f == Frame::too_long) return false;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeout_ms)) return false;
        buffer.append(socket.read(4 + max_answer - buffer.size()));
    }
    *payload = buffer.mid(4, length);
    return true;
}

// The flag streamed beside the string tells the receiver whether the pointer was null, so "no
// title given" and "empty title" stay different.
QString nullable(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// The pointer is null when the asker has disconnected meanwhile; the answer is then dropped.
void answer(QLocalSocket* socket, const QByteArray& payload) {
    if (!socket) return;
    socket->write(frame(payload));
    socket->flush();
}

// Handles one request; runs inside the message loop (queued), so window procedures run where
// they may.
void serve(QPointer<QLocalSocket> socket, QByteArray request) {
    QDataStream in(request);
    quint32 op = 0;
    in >> op;
    QByteArray reply;
    // An unknown operation leaves this empty, yet an empty frame still goes out, so the asker does
    // not sit out its timeout.
    QDataStream out(&reply, QIODevice::WriteOnly);
    if (op == op_find) {
        bool has_class = false, has_title = false;
        QString cls, title;
        in >> has_class >> cls >> has_title >> title;
        // Named copies, because the pointers passed to find_local_window must outlive the
        // expression that makes them.
        QByteArray c = cls.toUtf8(), t = title.toUtf8();
        HWND h = win::detail::find_local_window(has_class ? c.constData() : nullptr,
                                                has_title ? t.constData() : nullptr);
        RECT r{};
        if (h) GetWindowRect(h, &r);
        out << static_cast<bool>(h) << static_cast<quint64>(reinterpret_cast<std::uintptr_t>(h))
            << static_cast<qint32>(r.left) << static_cast<qint32>(r.top)
            << static_cast<qint32>(r.right) << static_cast<qint32>(r.bottom);
    } else if (op == op_copydata) {
        quint64 handle = 0, wparam = 0, data_word = 0;
        QByteArray bytes;
        in >> handle >> wparam >> data_word >> bytes;
        HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
        // The data points into bytes, so the receiver may use it only during the call.
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(data_word), static_cast<DWORD>(bytes.size()),
                           bytes.isEmpty() ? nullptr : bytes.data()};
        awaiting_answer = socket;
        serving_copydata = true;
        // The window may have been destroyed since the asker found it; the answer is then 0.
        LRESULT r = IsWindow(h) ? SendMessage(h, WM_COPYDATA, static_cast<WPARAM>(wparam),
                                              reinterpret_cast<LPARAM>(&cds))
                                : 0;
        bool answered = !serving_copydata;
        serving_copydata = false;
        awaiting_answer = nullptr;
        // The sender reads one frame per request, so a second one must not follow the early
        // answer.
        if (answered) return;
        out << static_cast<qint64>(r);
    }
    answer(socket.data(), reply);
}

void on_connection() {
    while (server && server->hasPendingConnections()) {
        QLocalSocket* socket = server->nextPendingConnection();
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that says nothing must not hold its connection for ever.
        auto idle = new QTimer(socket);
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(request_ms);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, idle] {
            // Never more than one request and the start of the next in memory.
            while (socket->bytesAvailable() > 0) {
                buffer->append(socket->read(2 * (4 + max_request) - buffer->size()));
                qsizetype length = 0;
                for (Frame f; (f = frame_in(*buffer, max_request, &length)) != Frame::partial;) {
                    if (f == Frame::too_long) {
                        buffer->clear();
                        socket->abort();
                        return;
                    }
                    QByteArray request = buffer->mid(4, length);
                    buffer->remove(0, 4 + length);
                    idle->start(request_ms);
                    QPointer<QLocalSocket> guarded(socket);
                    win::detail::post_native([guarded, request] { serve(guarded, request); });
                }
            }
        });
    }
}

// One request to the program listening at path; false when it cannot be reached.
bool ask(const QString& path, const QByteArray& request, QByteArray* reply, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // Connecting has its own limit of one second; timeout_ms covers only the wait for the answer.
    if (!socket.waitForConnected(1000)) {
        // Only these errors show that nobody listens. After a timeout the file stays, as its
        // program may merely be busy.
        if (socket.error() == QLocalSocket::ConnectionRefusedError ||
            socket.error() == QLocalSocket::ServerNotFoundError)
            QFile::remove(path); // left behind by a program that ended without cleaning up
        return false;
    }
    socket.write(frame(request));
    socket.flush();
    return read_frame(socket, reply, timeout_ms);
}

} // namespace

// Clearing the flag makes serve skip its own answer, so what the window procedure returns later is
// not sent.
void reply_early(LRESULT result) {
    if (!serving_copydata) return;
    serving_copydata = false;
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out << static_cast<qint64>(result);
    answer(awaiting_answer.data(), reply);
    awaiting_answer = nullptr;
}

HANDLE create_lock(const char* name, bool* existed) {
    QString safe = QString::fromUtf8(name).replace('/', '_');
    QString dir = private_dir();
    std::unique_ptr<QLockFile> lock;
    *existed = false;
    // Without the directory this program holds the name alone.
    if (!dir.isEmpty()) {
        lock = std::make_unique<QLockFile>(dir + "/" + safe + ".lock");
        lock->setStaleLockTime(0); // only a dead holder makes it stale
        *existed = !lock->tryLock(0);
    }
    std::uintptr_t id = next_lock++;
    if (*existed) lock.reset();
    locks[id] = std::move(lock);
    return reinterpret_cast<HANDLE>(id);
}

// False for an unknown handle, and so also for a second release of the same one.
bool release_lock(HANDLE handle) {
    auto it = locks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == locks.end()) return false;
    if (it->second) it->second->unlock();
    locks.erase(it);
    return true;
}

void start_server() {
    if (server) return;
    QString dir = private_dir();
    if (dir.isEmpty()) return;
    QString path = dir + QString("/win-%1.sock").arg(getpid());
    QLocalServer::removeServer(path);
    server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server.data();
        return;
    }
    QObject::connect(server.data(), &QLocalServer::newConnection, on_connection);
}

bool find_remote_window(const char* class_name, const char* title, std::string* address, RECT* rect,
                        const std::string& after) {
    QString where = private_dir();
    if (where.isEmpty()) return false;
    QDir dir(where);
    QString own = QString("win-%1.sock").arg(getpid());
    QByteArray request;
    {
        QDataStream s(&request, QIODevice::WriteOnly);
        s << static_cast<quint32>(op_find) << (class_name != nullptr) << nullable(class_name)
          << (title != nullptr) << nullable(title);
    }
    QString after_path = QString::fromStdString(after.substr(0, after.rfind('#')));
    for (const QString& name :
         dir.entryList({"win-*.sock"}, QDir::System | QDir::Files, QDir::Name)) {
        if (name == own) continue;
        QString path = dir.filePath(name);
        if (!after.empty() && path <= after_path) continue;
        QByteArray reply;
        if (!ask(path, request, &reply, 3000)) continue;
        QDataStream in(reply);
        bool found = false;
        quint64 handle = 0;
        qint32 l = 0, t = 0, r = 0, b = 0;
        in >> found >> handle >> l >> t >> r >> b;
        if (!found) continue;
        *address = path.toStdString() + "#" + std::to_string(handle);
        *rect = RECT{l, t, r, b};
        return true;
    }
    return false;
}

LRESULT send_remote(const std::string& address, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA || !lParam) return 0;
    std::size_t hash = address.rfind('#');
    if (hash == std::string::npos) return 0;
    QString path = QString::fromStdString(address.substr(0, hash));
    quint64 handle = std::stoull(address.substr(hash + 1));
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->lpData && cds->cbData > max_copydata) return 0; // more than a receiver takes
    QByteArray request;
    {
        QDataStream s(&request, QIODevice::WriteOnly);
        s << static_cast<quint32>(op_copydata) << handle << static_cast<quint64>(wParam)
          << static_cast<quint64>(cds->dwData)
          << QByteArray(static_cast<const char*>(cds->lpData),
                        static_cast<int>(cds->lpData ? cds->cbData : 0));
    }
    QByteArray reply;
    // The receiver may open a document (and make fonts) before it answers.
    if (!ask(path, request, &reply, 300000)) return 0;
    QDataStream in(reply);
    qint64 result = 0;
    in >> result;
    return static_cast<LRESULT>(result);
}

} // namespace win::qt
