// SPDX-License-Identifier: MIT
// Printing on Qt: the system's print dialog (CUPS printers, or a PDF file when there is no
// printer), one QPainter over the job, page images drawn at the printer's resolution.
#include "platform/win/print.h"
#include "platform/win/model.h"
#include "platform/win/qt/ipc.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<QPrinter> printer;
std::unique_ptr<QPainter> painter;
bool first_page = true;
std::string error_text;

QWidget* window_widget(HWND owner) {
    // The dialog goes over the program's active window (the owner's top-level one).
    (void)owner;
    return QApplication::activeWindow();
}

} // namespace

namespace win {

PrintAnswer choose_printer(HWND owner, PrintRequest* request) {
    win::qt::reply_early(TRUE);
    abort_print_job();
    error_text.clear();
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setFullPage(true);
    printer->setDocName(QString::fromLocal8Bit(request->document_name.c_str()));
    bool none = QPrinterInfo::availablePrinters().isEmpty();
    if (none) {
        // No printer: the dialog offers printing into a PDF file beside the document.
        printer->setOutputFormat(QPrinter::PdfFormat);
        QString base =
            QFileInfo(QString::fromLocal8Bit(request->document_name.c_str())).completeBaseName();
        printer->setOutputFileName(
            QDir::current().filePath((base.isEmpty() ? "ovelo" : base) + ".pdf"));
    }
    QPrintDialog dialog(printer.get(), window_widget(owner));
    dialog.setWindowTitle("Print");
    dialog.setMinMax(request->min_page, request->max_page);
    dialog.setFromTo(request->from_page, request->to_page);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    if (dialog.exec() != QDialog::Accepted) {
        printer.reset();
        return PrintAnswer::cancelled;
    }
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        request->from_page = printer->fromPage();
        request->to_page = printer->toPage();
    } else {
        request->from_page = request->min_page;
        request->to_page = request->max_page;
    }
    request->copies = printer->copyCount();
    request->dpi = printer->resolution();
    request->to_file = printer->outputFormat() == QPrinter::PdfFormat;
    request->printer_name = request->to_file ? printer->outputFileName().toLocal8Bit().toStdString()
                                             : printer->printerName().toLocal8Bit().toStdString();
    // The pages are handed over in order; the range is the program's to keep.
    printer->setPrintRange(QPrinter::AllPages);
    first_page = true;
    return PrintAnswer::print;
}

bool begin_print_page() {
    if (!printer) return false;
    if (first_page) {
        painter = std::make_unique<QPainter>();
        if (!painter->begin(printer.get())) {
            error_text = "The printer cannot be opened.";
            painter.reset();
            return false;
        }
        first_page = false;
        return true;
    }
    if (!printer->newPage()) {
        error_text = "The printer took no further page.";
        return false;
    }
    return true;
}

bool print_image(const std::uint32_t* pixels, int width, int height, int x, int y, int image_dpi) {
    if (!painter || width <= 0 || height <= 0 || image_dpi <= 0) return false;
    QImage image(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                 QImage::Format_RGB32);
    // The image's pixels on the printer's: the same size on paper at either resolution.
    double scale = static_cast<double>(printer->resolution()) / image_dpi;
    QRectF target(x * scale, y * scale, width * scale, height * scale);
    painter->drawImage(target, image);
    return true;
}

bool end_print_page() {
    return static_cast<bool>(painter);
}

bool end_print_job() {
    bool ok = painter && painter->end();
    if (!ok && error_text.empty()) error_text = "The printer did not take the job.";
    painter.reset();
    printer.reset();
    return ok;
}

void abort_print_job() {
    if (painter) {
        if (printer) printer->abort();
        painter->end();
    }
    painter.reset();
    printer.reset();
}

std::string print_error() {
    return error_text;
}

} // namespace win
