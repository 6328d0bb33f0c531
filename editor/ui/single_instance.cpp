// SPDX-License-Identifier: MIT
#include "editor/ui/single_instance.h"

#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/dirs.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QLocalServer> server;
// Retry while a tool runs (the document must not change under TeX).
constexpr int busy_retry_ms = 200;

// Puts the length into four bytes, highest first: a payload of 5 bytes becomes 00 00 00 05 and the
// bytes, 9 in all. take_frame undoes it.
QByteArray frame_of(const std::string& payload) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    out.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return out;
}

// A whole frame in buffer: its payload taken out.
bool take_frame(QByteArray& buffer, std::string& payload) {
    // A frame may arrive in pieces. False with the buffer untouched means that more must be
    // appended before the next try.
    if (buffer.size() < 4) return false;
    quint32 size = qFromBigEndian<quint32>(buffer.constData());
    // An announced length above 1048576 bytes drops what has arrived, so the buffer is not filled
    // towards it.
    if (size > 1 << 20) {
        buffer.clear();
        return false;
    }
    if (buffer.size() < 4 + static_cast<qsizetype>(size)) return false;
    payload.assign(buffer.constData() + 4, size);
    buffer.remove(0, 4 + static_cast<qsizetype>(size));
    return true;
}

// Posts itself again every 200 ms while a tool runs. The QPointer becomes null when the frame is
// destroyed, and a request still waiting on the timer is then dropped.
void carry_out_later(QPointer<CMainFrame> frame, editor::OpenRequest request) {
    if (!frame) return;
    if (quillet_ui::tool_running()) {
        QTimer::singleShot(busy_retry_ms, [frame, request] { carry_out_later(frame, request); });
        return;
    }
    carry_out_request(frame, request);
}

void on_connection(QPointer<CMainFrame> target) {
    // One newConnection signal may stand for several waiting sockets, so they are taken until none
    // is left.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        // Shared with the readyRead lambda, so the pieces collected so far outlive this function
        // and last from one signal to the next.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, target] {
            buffer->append(socket->readAll());
            std::string payload;
            if (!take_frame(*buffer, payload)) return;
            std::optional<editor::OpenRequest> request = editor::decode_open_request(payload);
            // The answer goes out before the work starts, because the sender waits only 5 seconds
            // for it and a running tool may take longer.
            socket->write(QByteArray(1, request ? '\1' : '\0'));
            socket->flush();
            socket->disconnectFromServer();
            // The zero timer lets this slot return to the event loop before a document is opened,
            // which may ask the user a question.
            if (request)
                QTimer::singleShot(0, [target, r = *request] { carry_out_later(target, r); });
        });
    }
}

} // namespace

QString instance_socket_path() {
    // Someone else's directory, or one others may write to, could hand us their requests.
    std::string error;
    std::string dir = runtime::runtime_directory("quillet", "instance directory", &error);
    if (dir.empty()) {
        // Both hand_over_to_running and serve_open_requests ask for the path; the reason is
        // printed for the first failure only.
        static bool told = false;
        if (!told) std::fprintf(stderr, "quillet: %s\n", error.c_str());
        told = true;
        return {};
    }
    QString path = QFile::decodeName(QByteArray::fromStdString(dir)) + "/instance";
    // A socket's path has room for little more than a hundred bytes.
    if (QFile::encodeName(path).size() >= 104) return {};
    return path;
}

// Blocks the caller: up to 1 s to connect, 2 s to write and 5 s for a wait on the answer. False
// covers no path, no listener, a timeout and a refused request alike.
bool hand_over_to_running(const editor::OpenRequest& request) {
    QString path = instance_socket_path();
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000)) return false;
    editor::OpenRequest absolute = request;
    // A relative name is resolved here, as the running process may have another current directory.
    // An empty name stays empty and means no file.
    if (!absolute.file.empty())
        absolute.file = quillet_ui::ss(QFileInfo(quillet_ui::qs(request.file)).absoluteFilePath());
    socket.write(frame_of(editor::encode_open_request(absolute)));
    if (!socket.waitForBytesWritten(2000)) return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(5000)) return false;
    return socket.read(1) == QByteArray(1, '\1');
}

void serve_open_requests(CMainFrame* frame) {
    if (server) return;
    QString path = instance_socket_path();
    if (path.isEmpty()) return;
    server = std::make_unique<QLocalServer>();
    // Must be set before listen, which creates the socket with access for this user only.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on it (hand_over_to_running came first): what is left is stale.
    if (!server->listen(path)) {
        // A socket file left behind makes listen fail, so it is removed and listen tried once
        // more. After a second failure server is null again, and a later call may start afresh.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            server.reset();
            return;
        }
    }
    QPointer<CMainFrame> target(frame);
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [target] { on_connection(target); });
}

void stop_serving_open_requests() {
    server.reset();
}

void carry_out_request(CMainFrame* frame, const editor::OpenRequest& request) {
    frame->show();
    // Clears the minimized bit alone, so a maximized window stays maximized.
    frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    frame->raise();
    frame->activateWindow();
    QFileInfo file(quillet_ui::qs(request.file));
    // exists() follows links and is false for a dangling one; isSymLink keeps such a name out of
    // the new-document case.
    if (!request.file.empty() && !file.exists() && !file.isSymLink()) {
        // A file to be written, as at the first start: a new document of that name, in a tab.
        frame->OpenOrCreateDocumentFile(file.absoluteFilePath());
    } else if (!request.file.empty() || request.line > 0) {
        goto_place(frame->GetActiveView(), request.file, request.line > 0 ? request.line : -1,
                   false);
    }
    // A question on the way may have taken the keys elsewhere.
    quillet_ui::return_keys_to(frame);
    frame->GetActiveView()->setFocus();
}
