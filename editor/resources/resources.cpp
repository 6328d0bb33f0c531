// SPDX-License-Identifier: MIT
#include "editor/resources/resources.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>
#include <iterator>

namespace quillet_res {

namespace {

// Each row repeats the title of its pop-up. "&" marks the mnemonic letter and the text after a tab
// shows the key. That key is only label text here: the binding itself is a row of `accel`, so
// change both together. Separators carry command 0.
const MenuItem menu[] = {
    {"&File", "&New\tCtrl+N", ID_FILE_NEW},
    {"&File", "&Open...\tCtrl+O", ID_FILE_OPEN},
    {"&File", "&Close\tCtrl+W", ID_FILE_CLOSE},
    {"&File", "&Save\tCtrl+S", ID_FILE_SAVE},
    {"&File", "Save &As...", ID_FILE_SAVE_AS},
    {"&File", "&Reload", ID_FILE_RELOAD},
    {"&File", "-", 0},
    {"&File", "Recent File", ID_FILE_MRU_FILE1},
    {"&File", "-", 0},
    {"&File", "E&xit", ID_APP_EXIT},
    {"&Edit", "&Undo\tCtrl+Z", ID_EDIT_UNDO},
    {"&Edit", "&Redo\tCtrl+Y", ID_EDIT_REDO},
    {"&Edit", "-", 0},
    {"&Edit", "Cu&t\tCtrl+X", ID_EDIT_CUT},
    {"&Edit", "&Copy\tCtrl+C", ID_EDIT_COPY},
    {"&Edit", "&Paste\tCtrl+V", ID_EDIT_PASTE},
    {"&Edit", "-", 0},
    {"&Edit", "&Find...\tCtrl+F", ID_EDIT_FIND},
    {"&Edit", "Find &Next\tF3", ID_EDIT_REPEAT},
    {"&Edit", "R&eplace...\tCtrl+H", ID_EDIT_REPLACE},
    {"&Edit", "&Goto...\tCtrl+G", ID_EDIT_GOTO},
    {"&Edit", "Co&mplete\tCtrl+Space", ID_EDIT_COMPLETE},
    {"&Edit", "F&ont", ID_EDIT_FONT},
    {"&TeX", "&Build\tF6", ID_TEX_BUILD},
    {"&TeX", "Run &TeX\tF5", ID_TEX_RUN},
    {"&TeX", "Sto&p\tEsc", ID_TEX_STOP},
    {"&TeX", "Run &Ovelo", ID_TEX_OVELO},
    {"&TeX", "Show &in Ovelo\tCtrl+J", ID_TEX_SHOW_IN_OVELO},
    {"&TeX", "Set Main &Document...", ID_TEX_SET_MAIN},
    {"&TeX", "&Clear Main Document", ID_TEX_CLEAR_MAIN},
    {"&TeX", "&Error List", ID_VIEW_ERROR_LIST},
    {"&TeX", "St&ructure", ID_VIEW_STRUCTURE},
    {"&TeX", "-", 0},
    {"&TeX", "TeX Optio&ns...", ID_TEX_OPTIONS},
    {"&TeX", "Generate &Font...", ID_TEX_GENERATE_FONT},
    {"&TeX", "Show Last O&utput...", ID_TEX_SHOW_OUTPUT},
    {"&TeX", "Text&Macros...", ID_TEX_MACROS},
    {"&TeX", "Math &Symbols...", ID_TEX_SYMBOLS},
    {"&TeX", "-", 0},
    {"&TeX", "&About Quillet...", ID_APP_ABOUT},
};

// A command may have several keys, as undo has Ctrl+Z and Alt+Backspace, but each key stands here
// once. The commands that switch panes and documents have no menu row, so these rows are their
// only entry in the two tables.
const Accelerator accel[] = {
    {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+Z", ID_EDIT_UNDO},
    {"Ctrl+X", ID_EDIT_CUT},
    {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+V", ID_EDIT_PASTE},
    {"Alt+Backspace", ID_EDIT_UNDO},
    {"Shift+Del", ID_EDIT_CUT},
    {"Ctrl+Ins", ID_EDIT_COPY},
    {"Shift+Ins", ID_EDIT_PASTE},
    {"F6", ID_TEX_BUILD},
    {"Ctrl+F6", ID_NEXT_PANE},
    {"Ctrl+Shift+F6", ID_PREV_PANE},
    {"F5", ID_TEX_RUN},
    {"Esc", ID_TEX_STOP},
    {"Ctrl+J", ID_TEX_SHOW_IN_OVELO},
    {"Ctrl+Y", ID_EDIT_REDO},
    {"Ctrl+Shift+Z", ID_EDIT_REDO},
    {"Ctrl+F", ID_EDIT_FIND},
    {"F3", ID_EDIT_REPEAT},
    {"Ctrl+H", ID_EDIT_REPLACE},
    {"Ctrl+Space", ID_EDIT_COMPLETE},
    {"Ctrl+G", ID_EDIT_GOTO},
    {"Ctrl+W", ID_FILE_CLOSE},
    {"Ctrl+F4", ID_FILE_CLOSE},
    {"Ctrl+Tab", ID_NEXT_DOCUMENT},
    {"Ctrl+PgDown", ID_NEXT_DOCUMENT},
    {"Ctrl+Shift+Tab", ID_PREV_DOCUMENT},
    {"Ctrl+PgUp", ID_PREV_DOCUMENT},
};

struct StringEntry {
    int id;
    const char* text;
};
// Looked up by id, so the order of rows is free. Some commands have no row, for example ID_TEX_RUN
// and ID_EDIT_FIND, and callers get nullptr for them.
const StringEntry strings[] = {
    {IDR_MAINFRAME,
     "Quillet\n\nQuillet\nTeX Files (*.tex)\n.tex\nQuillet.Document\nQuillet Document"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document; prompts to save it\nClose"},
    {ID_NEXT_DOCUMENT, "Switch to the next open document\nNext Document"},
    {ID_PREV_DOCUMENT, "Switch back to the previous open document\nPrevious Document"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FILE1, "Open this document"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_EDIT_REPEAT, "Repeat the last search\nFind Next"},
    {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
    {ID_TEX_MACROS, "Text Macros\nText Macros"},
    {ID_TEX_SYMBOLS, "Math Symbols\nMath Symbols"},
    {ID_TEX_STOP, "Stop the running tool, keeping its output so far\nStop"},
    {ID_TEX_BUILD, "Run TeX, the bibliography and the index until the document is finished\nBuild"},
    {ID_EDIT_COMPLETE, "Complete the command, environment, label or citation key\nComplete"},
    {ID_FILE_RELOAD, "Read the document's file again, giving up unsaved changes\nReload"},
    {ID_VIEW_STRUCTURE, "Show or hide the document's sections, labels and inputs\nStructure"},
    {ID_VIEW_ERROR_LIST, "Show or hide the list of the last run's errors and warnings\nError List"},
    {ID_TEX_SET_MAIN,
     "Choose the document TeX runs on for the files of this folder\nMain Document"},
    {ID_TEX_CLEAR_MAIN, "Run TeX on this file again (or on the one its root line names)\nClear"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
};

// The first number selects the case in toolbar_image that draws the button, so the two must be
// changed together: {5, ID_TEX_STOP} gets the octagon.
const ToolButton buttons[] = {
    {0, ID_TEX_MACROS}, {1, ID_TEX_SYMBOLS}, {2, ID_EDIT_CUT},
    {3, ID_EDIT_COPY},  {4, ID_EDIT_PASTE},  {5, ID_TEX_STOP},
};

} // namespace

// The count comes from the array itself, so a new row needs no other change. The table is static
// and the pointer stays valid throughout the run.
const MenuItem* menu_items(size_t& count) {
    count = std::size(menu);
    return menu;
}

const Accelerator* accelerators(size_t& count) {
    count = std::size(accel);
    return accel;
}

// Scans from the top, so the first row would win if an id stood there twice.
const char* resource_string(int id) {
    for (const auto& s : strings)
        if (s.id == id) return s.text;
    return nullptr;
}

// Returns a pointer into the same literal, without copying. ID_EDIT_CUT gives "Cut";
// ID_FILE_MRU_FILE1 has no newline and gives its whole text. The split is at the first newline
// only, so the rest of a string with several, such as IDR_MAINFRAME's, keeps its later ones.
const char* tooltip_of(int id) {
    const char* text = resource_string(id);
    if (!text) return nullptr;
    const char* nl = std::strchr(text, '\n');
    return nl ? nl + 1 : text;
}

const ToolButton* tool_buttons(size_t& count) {
    count = std::size(buttons);
    return buttons;
}

// An index without a case gives a fully transparent icon, not an error.
QIcon toolbar_image(int index) {
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Without smoothing, the thin straight lines fall on whole pixels and stay sharp at this size;
    // the octagon turns it on again.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index) {
    case 0: // Text Macros: a page with lines of text
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(2, 1, 11, 13);
        // Gives three lines, at y = 4, 7 and 10.
        for (int y = 4; y <= 11; y += 3)
            p.drawLine(4, y, 11, y);
        break;
    case 1: // Math Symbols: a square-root sign
        p.setPen(QPen(Qt::black, 1.5));
        // Four strokes, each starting where the one before it ended: the short lead-in, the drop,
        // the long rise and the bar on top.
        p.drawLine(1, 9, 4, 8);
        p.drawLine(4, 8, 7, 14);
        p.drawLine(7, 14, 10, 2);
        p.drawLine(10, 2, 15, 2);
        break;
    case 2: // Cut: scissors
        p.setPen(Qt::black);
        // The two finger rings; no brush is set, so they stay hollow. The blades below mirror each
        // other and cross at x = 7.5.
        p.drawEllipse(2, 10, 4, 4);
        p.drawEllipse(9, 10, 4, 4);
        p.drawLine(5, 10, 10, 1);
        p.drawLine(10, 10, 5, 1);
        break;
    case 3: // Copy: two pages
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        // Drawn second and filled white, so it hides the corner of the first page and seems to lie
        // in front of it.
        p.drawRect(6, 5, 8, 10);
        break;
    case 4: // Paste: a clipboard with a page
        p.setPen(Qt::black);
        // Painted from back to front: the brown board, the white page over its lower right, then
        // the grey clip at the top edge. Another order would cover the page or the clip.
        p.setBrush(QColor(0xC0, 0x90, 0x40));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(6, 6, 8, 9);
        p.setBrush(Qt::gray);
        p.drawRect(4, 1, 4, 2);
        break;
    case 5: // Stop: a red octagon with a white bar
        // The slanted edges of the octagon need smoothing.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0x80, 0x00, 0x00), 1));
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        // A square from 1 to 15 with 4 pixels cut off each corner, which centres it on (8, 8).
        p.drawPolygon(
            QPolygonF({{5, 1}, {11, 1}, {15, 5}, {15, 11}, {11, 15}, {5, 15}, {1, 11}, {1, 5}}));
        // Covers x from 4 to 12 and y from 7 to 9, so the bar has the same centre as the octagon.
        // fillRect uses neither the pen nor the brush set above.
        p.fillRect(4, 7, 8, 2, Qt::white);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

QIcon program_icon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The page, with a few lines of text.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // With smoothing on, a line one pixel wide centred on a half coordinate fills exactly one
    // pixel column or row; on whole coordinates it would blur over two.
    p.drawRect(QRectF(3.5, 5.5, 19, 24));
    p.setPen(QPen(Qt::gray, 1));
    // Gives y = 11, 15, 19 and 23. The first three lines run to 19.5; the last stops at 14.5,
    // short of the quill.
    for (int y = 11; y <= 26; y += 4)
        p.drawLine(QPointF(6.5, y + 0.5), QPointF(y < 20 ? 19.5 : 14.5, y + 0.5));
    // The quill: a feather from the top right down to its nib on the last line.
    QPainterPath feather;
    // Two curves, up to the tip at (30, 2) and back to the start, enclose the area that the brush
    // fills.
    feather.moveTo(15, 27);
    feather.cubicTo(18, 16, 24, 8, 30, 2);
    feather.cubicTo(28, 11, 23, 19, 15, 27);
    p.setPen(QPen(QColor(0x20, 0x30, 0x80), 1));
    p.setBrush(QColor(0x40, 0x70, 0xD0));
    p.drawPath(feather);
    p.setPen(QPen(Qt::black, 1.5));
    // The nib starts at the feather's foot, (15, 27), so the two stay joined only if both points
    // move together.
    p.drawLine(QPointF(15, 27), QPointF(13, 30));
    return QIcon(pixmap);
}

} // namespace quillet_res
