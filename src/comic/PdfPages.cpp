/*
 * Opens a PDF held in memory and draws its pages as bitmaps on request. open() loads the document
 * over the caller's bytes, turns a load error into a line for the reader, and records an entry and
 * a wide flag for each page. draw() then renders from that same document, one call at a time, to
 * fit a view or at full size.
 */
#include "comic/PdfPages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "platform/QtBitmap.h"

namespace paxu {

std::shared_ptr<PdfPages> PdfPages::open(ByteSourcePtr bytes) {
  if (!bytes || !bytes->intact()) throw Failure("damaged or incomplete PDF");
  std::shared_ptr<PdfPages> pdf(new PdfPages);
  pdf->_bytes = bytes;
  pdf->_device = std::make_unique<QBuffer>();
  // fromRawData copies nothing: the device reads these very bytes, so _bytes must hold them as
  // long as the document is open.
  pdf->_device->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                qsizetype(bytes->size())));
  pdf->_device->open(QIODevice::ReadOnly);
  pdf->_doc = std::make_unique<QPdfDocument>();
  pdf->_doc->load(pdf->_device.get());
  switch (pdf->_doc->error()) {
    case QPdfDocument::Error::None:
      break;
    case QPdfDocument::Error::IncorrectPassword:
      throw Failure("password-protected PDFs are not supported");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      throw Failure("this PDF's protection is not supported");
    default:
      throw Failure("damaged or incomplete PDF");
  }
  if (pdf->_doc->status() != QPdfDocument::Status::Ready)
    throw Failure("damaged or incomplete PDF");
  // Listed on a worker thread for a large file: the document lives on with the application.
  if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
    // moveToThread must be called from the thread an object lives in, here the worker that created
    // both.
    pdf->_doc->moveToThread(app->thread());
    pdf->_device->moveToThread(app->thread());
  }
  const int count = pdf->_doc->pageCount();
  for (int i = 0; i < count; ++i) {
    PageEntry e;
    e.id = "page " + std::to_string(i + 1);
    e.position = std::uint32_t(i);
    pdf->_pages.push_back(std::move(e));
    const QSizeF points = pdf->_doc->pagePointSize(i);
    pdf->_wide.push_back(points.width() > points.height());
  }
  return pdf;
}

// Otherwise the members go in reverse order of declaration: the document before the device it
// reads, the device before the bytes.
PdfPages::~PdfPages() {
  // Once the application is gone the module's own locks may be gone too: a document still open
  // then (the archive source goes at exit) is left to the end of the process.
  if (!QCoreApplication::instance()) {
    (void)_doc.release();
    (void)_device.release();
  }
}

bool PdfPages::read(const PageEntry&, std::vector<std::uint8_t>&, std::string& error) const {
  error = "a PDF page is drawn, not read";
  return false;
}

DecodeResult PdfPages::draw(int index, double viewWidth, double viewHeight) const {
  if (!_bytes->intact()) return {nullptr, "the PDF file was cut short while open"};
  // Draws may come from several threads, but they share one document.
  std::lock_guard lk(_m);
  if (index < 0 || index >= _doc->pageCount()) return {nullptr, "no such page in the PDF"};
  const QSizeF points = _doc->pagePointSize(index);
  if (points.width() <= 0 || points.height() <= 0) return {nullptr, "a PDF page of no size"};
  // Full size: the page at FULL_SIZE_DPI, within FULL_SIDE_MAX and the bitmap limit.
  double full = FULL_SIZE_DPI / 72.0;
  // A page of 1440 x 2880 points would be 6000 x 12000 at 300 DPI; the scale drops from 4.17 to
  // 2.08, giving 3000 x 6000.
  full = std::min(full, FULL_SIDE_MAX / std::max(points.width(), points.height()));
  full = std::min(full,
                  std::sqrt(double(BitmapData::MAX_PIXELS) / (points.width() * points.height())));
  double scale = full;
  // The page fits inside the view and is never drawn above full size: 612 x 792 points in a 1000 x
  // 1000 view gives 773 x 1000.
  if (viewWidth >= 1 && viewHeight >= 1)
    scale = std::min({full, viewWidth / points.width(), viewHeight / points.height()});
  const QSize size(std::max(1, int(std::lround(points.width() * scale))),
                   std::max(1, int(std::lround(points.height() * scale))));
  const QSize fullSize(std::max(1, int(std::lround(points.width() * full))),
                       std::max(1, int(std::lround(points.height() * full))));
  QImage drawn = _doc->render(index, size);
  if (drawn.isNull()) return {nullptr, "the PDF page could not be drawn"};
  // Paper is white where the page paints nothing.
  QImage page(size, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // The painter must end before the image it paints on is moved away below.
    QPainter p(&page);
    p.drawImage(0, 0, drawn);
  }
  BitmapDataPtr bitmap = fromImage(std::move(page), false);
  if (!bitmap) return {nullptr, "the PDF page could not be drawn"};
  // A reduced page carries its full size, so that it can be told from one drawn whole.
  if (size != fullSize) bitmap->setSourceSize(fullSize.width(), fullSize.height());
  return {bitmap, {}};
}

}  // namespace paxu
