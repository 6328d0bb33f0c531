#include "editor/ui/quillet_app.h"

#include "editor/environment.h"
#include "editor/resources/resources.h"
#include "editor/run_program.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"

#include <QApplication>

namespace {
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
    editor::set_busy_runner(nullptr);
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
    bool ok = arguments_.size() > 1 ? frame_->OpenOrCreateDocumentFile(arguments_.at(1))
                                    : frame_->OnFileNew();
    if (!ok) return false;
    frame_->show();
    frame_->GetActiveView()->setFocus();
    quillet_ui::return_keys_to(frame_.get());
    return true;
}

int CQuilletApp::run() {
    quillet_ui::install_qt_message_box();
    if (!InitInstance()) return 1;
    return QApplication::exec();
}
