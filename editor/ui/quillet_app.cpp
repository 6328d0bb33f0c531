// SPDX-License-Identifier: MIT
#include "editor/ui/quillet_app.h"

#include "editor/environment.h"
#include "editor/resources/resources.h"
#include "editor/run_program.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/session_end.h"
#include "editor/ui/single_instance.h"
#include "editor/ui/ui_support.h"

#include <QApplication>

namespace {
// Holds the one application object and brings the program up. run() first offers the command
// line's request to a running instance and returns 0 if that one takes it. Otherwise InitInstance
// sets up the environment and the settings, builds the frame, loads the document and only then
// shows the window, after which run() enters the event loop. The pointer is set by the constructor
// and cleared by the destructor, so instance() gives null outside that span.
CQuilletApp* the_app = nullptr;
}

CQuilletApp::CQuilletApp(int& argc, char** argv) {
    if (!QApplication::instance()) own_app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Quillet");
    QApplication::setOrganizationName("Zendrovale");
    QApplication::setWindowIcon(quillet_res::program_icon());
    // argv as QApplication left it (its own options taken out).
    for (int i = 0; i < argc; ++i)
        arguments_.append(QString::fromLocal8Bit(argv[i]));
    the_app = this;
}

CQuilletApp::~CQuilletApp() {
    // The busy runner was installed with the frame, so it is taken out before the frame goes.
    editor::set_busy_runner(nullptr);
    // Widgets must be gone before the QApplication, which own_app_ releases only after this body.
    frame_.reset();
    if (the_app == this) the_app = nullptr;
}

CQuilletApp* CQuilletApp::instance() {
    return the_app;
}

const std::string& CQuilletApp::tex_root() const {
    return editor::tex_root();
}
const std::string& CQuilletApp::last_program() const {
    return editor::last_program();
}

bool CQuilletApp::InitInstance() {
    editor::environment_setup(editor::own_program_path());
    quillet_ui::install_settings_profile();
    frame_ = std::make_unique<CMainFrame>();
    quillet_ui::install_busy_runner(frame_.get());
    editor::OpenRequest request = open_request();
    bool ok = !request.file.empty() ? frame_->OpenOrCreateDocumentFile(quillet_ui::qs(request.file))
                                    : frame_->OnFileNew();
    if (!ok) return false;
    frame_->show();
    frame_->offer_recovery();
    // Done after the load, as the line is looked up in the view's text.
    if (request.line > 0 && !request.file.empty()) goto_line(frame_->GetActiveView(), request.line);
    frame_->GetActiveView()->setFocus();
    quillet_ui::return_keys_to(frame_.get());
    return true;
}

editor::OpenRequest CQuilletApp::open_request() const {
    std::vector<std::string> args;
    for (const QString& a : arguments_)
        args.push_back(a.toLocal8Bit().toStdString());
    return editor::parse_open_request(args);
}

int CQuilletApp::run() {
    quillet_ui::install_qt_message_box();
    // One Quillet per user: a running one takes the file and the line.
    if (hand_over_to_running(open_request())) return 0;
    if (!InitInstance()) return 1;
    serve_open_requests(frame_.get());
    end_with_session(frame_.get());
    return QApplication::exec();
}
