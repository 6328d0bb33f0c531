// SPDX-License-Identifier: MIT
// CQuilletApp: the application object. It owns the Qt application (unless one exists already)
// and the main frame, and runs the start-up: the environment (tex_root, TEXMFCNF, PATH), the
// profile "Zendrovale", the frame with its document and view, and the file (and line) named
// on the command line; a start that finds a running Quillet hands those over instead.
//
// tex_root and last_program are kept by the editor's logic library (environment.h and
// run_program.h); the accessors here read them.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "editor/open_request.h"

class CMainFrame;
class QApplication;

class CQuilletApp {
  public:
    CQuilletApp(int& argc, char** argv);
    ~CQuilletApp();
    CQuilletApp(const CQuilletApp&) = delete;
    CQuilletApp& operator=(const CQuilletApp&) = delete;

    // Start-up in order; false when the named file cannot be opened (the program then ends).
    // "+LINE FILE" puts the caret at the start of that line.
    bool InitInstance();
    // Qt message boxes; the request handed to a running Quillet (then 0 at once); otherwise
    // InitInstance, serving later starts' requests, and the event loop. Returns the exit code.
    int run();
    // What the command line asks for.
    editor::OpenRequest open_request() const;

    CMainFrame* main_frame() const { return frame_.get(); }
    static CQuilletApp* instance();

    const std::string& tex_root() const;
    const std::string& last_program() const;

  private:
    std::unique_ptr<QApplication> own_app_;
    std::unique_ptr<CMainFrame> frame_;
    QStringList arguments_;
};
