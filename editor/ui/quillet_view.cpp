#include "editor/ui/quillet_view.h"

#include "editor/font_generation.h"
#include "editor/messages.h"
#include "editor/resources/resource.h"
#include "editor/run_program.h"
#include "editor/tex_commands.h"
#include "editor/ui/find_dlg.h"
#include "editor/ui/font_dlg.h"
#include "editor/ui/generate_fonts_dlg.h"
#include "editor/ui/goto_line_dlg.h"
#include "editor/ui/math_symbols_dlg.h"
#include "editor/ui/output_dlg.h"
#include "editor/ui/quillet_doc.h"
#include "editor/ui/text_macros_dlg.h"
#include "editor/ui/ui_support.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace quillet_res;
using quillet_ui::qs;
using quillet_ui::ss;

CQuilletView::CQuilletView(QWidget* parent) : QPlainTextEdit(parent) {
    // One block is one line, the unit TeX's messages and Goto count in.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

CQuilletView::~CQuilletView() = default;

void CQuilletView::OnUpdate() {
    apply_view_font();
}

void CQuilletView::apply_view_font() {
    QFont font;
    if (quillet_ui::profile_editing_font(font)) setFont(font);
}

bool CQuilletView::on_command(int id) {
    switch (id) {
    case ID_EDIT_UNDO:
        undo();
        return true;
    case ID_EDIT_CUT:
        cut();
        return true;
    case ID_EDIT_COPY:
        copy();
        return true;
    case ID_EDIT_PASTE:
        paste();
        return true;
    case ID_EDIT_FIND:
        OnEditFind();
        return true;
    case ID_EDIT_GOTO:
        OnEditGoto();
        return true;
    case ID_EDIT_FONT:
        OnEditFont();
        return true;
    case ID_TEX_RUN:
        OnRunTeX();
        return true;
    case ID_TEX_OVELO:
        OnRunOvelo();
        return true;
    case ID_TEX_GENERATE_FONT:
        OnGenerateFont();
        return true;
    case ID_TEX_SHOW_OUTPUT:
        OnShowLastOutput();
        return true;
    case ID_TEX_MACROS:
        OnTextMacros();
        return true;
    case ID_TEX_SYMBOLS:
        OnMathSymbols();
        return true;
    default:
        return false;
    }
}

namespace {
CQuilletView* view_of(void* context) {
    return static_cast<CQuilletView*>(context);
}
} // namespace

editor::EditTarget CQuilletView::edit_target() {
    editor::EditTarget t;
    t.context = this;
    t.get_selection = [](void* c, long& start, long& end) {
        QTextCursor cursor = view_of(c)->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    };
    t.set_selection = [](void* c, long start, long end) {
        QTextCursor cursor = view_of(c)->textCursor();
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        view_of(c)->setTextCursor(cursor);
    };
    t.replace_selection = [](void* c, const std::string& utf8) {
        QTextCursor cursor = view_of(c)->textCursor();
        cursor.insertText(quillet_ui::widget_text_from_crlf(utf8));
        view_of(c)->setTextCursor(cursor);
    };
    t.length = [](void* c) {
        // The last position of the document is past its last character.
        return static_cast<long>(view_of(c)->document()->characterCount() - 1);
    };
    t.scroll_caret = [](void* c) { view_of(c)->ensureCursorVisible(); };
    return t;
}

// Inserts from the palette and the macros are not undoable: the undo history goes with them.
namespace {
struct NotUndoable {
    QTextDocument* doc;
    bool changed = false;
    QMetaObject::Connection watch;
    explicit NotUndoable(QTextDocument* d) : doc(d) {
        doc->setUndoRedoEnabled(false);
        watch =
            QObject::connect(doc, &QTextDocument::contentsChanged, [this]() { changed = true; });
    }
    ~NotUndoable() {
        QObject::disconnect(watch);
        doc->setUndoRedoEnabled(true);
        if (changed) doc->setModified(true); // without undo the document cannot tell by itself
    }
};
} // namespace

void CQuilletView::insert_text(const std::string& utf8, bool caret_into_brackets) {
    NotUndoable guard(document());
    editor::insert_at_selection(edit_target(), utf8, caret_into_brackets);
}

void CQuilletView::palette_press(int id) {
    NotUndoable guard(document());
    editor::press_palette_button(edit_target(), id);
}

void goto_line(CQuilletView* view, int line) {
    if (line == -1) {
        CGotoLineDlg dlg(1, view->window());
        if (quillet_ui::run_dialog(dlg) != QDialog::Accepted) return;
        line = dlg.m_line;
    }
    QTextBlock block = line >= 1 ? view->document()->findBlockByNumber(line - 1) : QTextBlock();
    if (!block.isValid()) {
        editor::show_notice("No such line");
        return;
    }
    QTextCursor cursor(block);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

void CQuilletView::OnEditFind() {
    if (!find_) find_ = new CFindDlg(this, window());
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator))
        find_->what->setText(cursor.selectedText());
    find_->show();
    find_->raise();
    find_->activateWindow();
}

void CQuilletView::OnEditGoto() {
    goto_line(this, -1);
}

void CQuilletView::OnEditFont() {
    CFontDlg dlg(window());
    if (quillet_ui::run_dialog(dlg) == QDialog::Accepted) apply_view_font();
}

void CQuilletView::OnRunTeX() {
    editor::TeXSettings settings = editor::read_tex_settings();
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return;
    }
    if (!doc_->OnSaveDocument(doc_->GetPathName())) {
        editor::show_notice("Save failed");
        return;
    }
    int result = editor::run_tex_on(settings, ss(doc_->GetPathName()));
    if (result > 0)
        OnShowLastOutput();
    else if (result == 0 && settings.run_ovelo)
        OnRunOvelo();
}

void CQuilletView::OnRunOvelo() {
    if (!doc_ || doc_->GetPathName().isEmpty()) {
        editor::show_notice("No filename");
        return;
    }
    editor::run_ovelo_on(ss(doc_->GetPathName()));
}

void CQuilletView::OnShowLastOutput() {
    editor::OutputPlan plan = editor::plan_last_output();
    if (!plan.notice.empty()) {
        editor::show_notice(plan.notice);
        return;
    }
    for (const auto& file : plan.files) {
        COutputDlg dlg(qs(file.title), file.path, this, window());
        quillet_ui::run_dialog(dlg);
    }
}

namespace {
// The view a font generation runs for, so a failing tool's output can be shown.
CQuilletView* generating_view = nullptr;
void show_generation_output() {
    if (generating_view) generating_view->OnShowLastOutput();
}
} // namespace

void CQuilletView::OnGenerateFont() {
    CGenerateFontsDlg dlg(window());
    if (quillet_ui::run_dialog(dlg) != QDialog::Accepted) return;
    generating_view = this;
    editor::generate_font(dlg.m_settings, show_generation_output);
    generating_view = nullptr;
}

void CQuilletView::OnTextMacros() {
    CTextMacrosDlg dlg(window());
    if (quillet_ui::run_dialog(dlg) == QDialog::Accepted) insert_text(dlg.m_text, false);
}

void CQuilletView::OnMathSymbols() {
    CMathSymbolsDlg dlg(this, window());
    quillet_ui::run_dialog(dlg);
}

CFindDlg* CQuilletView::find_dialog() const {
    return find_.data();
}
