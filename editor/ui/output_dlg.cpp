#include "editor/ui/output_dlg.h"

#include "editor/output_line.h"
#include "editor/tex_commands.h"
#include "editor/ui/quillet_view.h"
#include "editor/ui/ui_support.h"
#include "platform/runtime/files.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

COutputDlg::COutputDlg(const QString& title, const std::string& path, CQuilletView* view,
                       QWidget* parent)
    : QDialog(parent), edit(new QPlainTextEdit(this)), close_button(new QPushButton("Close", this)),
      goto_button(new QPushButton("Goto Line", this)), view_(view) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(close_button);
    row->addWidget(goto_button);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(edit, 1); // the field fills the window below the buttons
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    close_button->setDefault(true);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(goto_button, &QPushButton::clicked, this, &COutputDlg::OnGotoLine);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        if (r.width() >= 640) setGeometry(r.x() + 10, r.y() + 10, r.width() - 20, r.height() - 30);
    }
    QFont font;
    if (quillet_ui::profile_editing_font(font)) edit->setFont(font);

    auto bytes = runtime::read_whole_file(path);
    if (bytes) {
        // One line per line feed on screen; the text the view shows keeps no carriage returns.
        QString text = quillet_ui::qs(editor::output_text_of(*bytes));
        text.remove(QLatin1Char('\r'));
        edit->setPlainText(text);
    }
}

std::string COutputDlg::caret_line() const {
    QString line = edit->textCursor().block().text().left(editor::output_line_limit);
    return quillet_ui::ss(line);
}

void COutputDlg::OnGotoLine() {
    int line = editor::line_number_in_output(caret_line());
    if (view_) goto_line(view_, line);
    accept();
}
