#include "VirtualPage.h"

#include "CHtmlCtrl.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcPage, "tavoline.preview.page", QtWarningMsg)

// The page: a spacer that gives the whole page's scroll size and the window that holds the rows in
// view. Both are placed against the page's top-left corner, where the whole page's coordinates
// start.
const QByteArray Skeleton = QByteArrayLiteral(
    "<div id=\"tavoline-space\" style=\"position:absolute;left:0;top:0;width:0;height:0\"></div>"
    "<div id=\"tavoline-window\" style=\"position:absolute;left:0;top:0;white-space:nowrap\"></div>");

// Lays the sample out as the whole page's body would (first row as wide as the picture, first
// column as high), and reads where every column and row starts, where the first element sits in a
// window element, and the page's scroll size. Rows never wrap: the body is made nowrap while
// measuring, as the window is.
const QString MeasureScript = QStringLiteral(R"((function(mode, columns, rows, sample, one) {
var b = document.body, sp = document.getElementById('tavoline-space');
if (!b || !sp) return null;
function points(root, columns, rows) {
  var out = [], i, r;
  if (mode === 2) {
    var t = root.firstChild, range = document.createRange(), offsets = [];
    for (i = 0; i < columns; ++i) offsets.push(i);
    for (i = 1; i < rows; ++i) offsets.push(columns + 1 + (i - 1) * 2);
    for (i = 0; i < offsets.length; ++i) {
      range.setStart(t, offsets[i]); range.setEnd(t, offsets[i] + 1);
      r = range.getBoundingClientRect(); out.push([r.left + scrollX, r.top + scrollY]);
    }
    return out;
  }
  var list = root.querySelectorAll(mode === 1 ? 'td' : 'font');
  for (i = 0; i < list.length; ++i) {
    r = list[i].getBoundingClientRect(); out.push([r.left + scrollX, r.top + scrollY]);
  }
  return out;
}
function firstElement(nodes) {
  for (var i = 0; i < nodes.length; ++i) if (nodes[i].nodeType === 1) return nodes[i];
  return null;
}
b.style.overflowAnchor = 'none';
sp.style.display = 'none';
var wrap = b.style.whiteSpace;
b.style.whiteSpace = 'nowrap';
b.insertAdjacentHTML('afterbegin', sample);
var added = [];
for (var n = b.firstChild; n && n !== sp; n = n.nextSibling) added.push(n);
var p = points(firstElement(added), columns, rows);
var range = document.createRange();
range.setStartBefore(added[0]); range.setEndAfter(added[added.length - 1]);
var box = range.getBoundingClientRect(), style = getComputedStyle(b);
var content = [box.right + scrollX + (parseFloat(style.marginRight) || 0),
               box.bottom + scrollY + (parseFloat(style.marginBottom) || 0)];
var se = document.scrollingElement;
var size = [se.scrollWidth > se.clientWidth ? se.scrollWidth : 0,
            se.scrollHeight > se.clientHeight ? se.scrollHeight : 0];
for (var k = 0; k < added.length; ++k) b.removeChild(added[k]);
b.style.whiteSpace = wrap;
var probe = document.createElement('div');
probe.setAttribute('style', document.getElementById('tavoline-window').getAttribute('style'));
probe.style.visibility = 'hidden';
probe.style.left = '0'; probe.style.top = '0';
b.appendChild(probe);
probe.innerHTML = one;
var q = points(firstElement(probe.childNodes), 1, 1);
b.removeChild(probe);
sp.style.width = size[0] + 'px'; sp.style.height = size[1] + 'px'; sp.style.display = '';
if (p.length !== columns + rows - 1 || q.length < 1) return null;
var xs = [], ys = [];
for (var c = 0; c < columns; ++c) xs.push(p[c][0]);
ys.push(p[0][1]);
for (var y = 1; y < rows; ++y) ys.push(p[columns + y - 1][1]);
return {xs: xs, ys: ys, qx: q[0][0], qy: q[0][1], width: size[0], height: size[1],
        contentWidth: content[0], contentHeight: content[1]};
}))");

// A JavaScript string literal of UTF-8 text.
QString JsString(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 8 + 2);
    out += '\'';
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '\'';
    return QString::fromUtf8(out);
}

constexpr int ColumnAlignment = 64;

QString Number(double value)
{
    return QString::number(value, 'f', 6);
}

} // namespace

VirtualPage::VirtualPage(CHtmlCtrl *view, PreviewContent content, QObject *parent)
    : QObject(parent), m_view(view), m_content(std::move(content)), m_remeasureTimer(new QTimer(this))
{
    m_remeasureTimer->setSingleShot(true);
    m_remeasureTimer->setInterval(50);
    connect(m_remeasureTimer, &QTimer::timeout, this, &VirtualPage::Remeasure);
    connect(m_view, &CHtmlCtrl::fragmentShown, this, &VirtualPage::OnPageReady);
    connect(m_view->page(), &QWebEnginePage::scrollPositionChanged, this, &VirtualPage::Update);
    m_view->installEventFilter(this);
}

QString VirtualPage::ContentSizeScript()
{
    return QStringLiteral("(function(){var b=document.body;if(!b||!b.firstChild)return [0,0];"
                          "var r=document.createRange();r.selectNodeContents(b);"
                          "var box=r.getBoundingClientRect(),s=getComputedStyle(b);"
                          "return [box.right+scrollX+(parseFloat(s.marginRight)||0),"
                          "box.bottom+scrollY+(parseFloat(s.marginBottom)||0)];})()");
}

void VirtualPage::Start()
{
    m_view->ShowHtmlFragment(Skeleton);
}

bool VirtualPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize && m_measured)
        m_remeasureTimer->start(); // the page's size may change with the view's (wrapping, scroll bars)
    return QObject::eventFilter(watched, event);
}

void VirtualPage::OnPageReady()
{
    if (m_view->page()->url() != m_view->FragmentUrl())
        return;
    Remeasure();
}

void VirtualPage::Remeasure()
{
    if (m_measuring) {
        m_remeasureTimer->start();
        return;
    }
    m_measuring = true;
    m_measureTimer.start();
    const int columns = std::max(m_content.columns, 1);
    const int rows = std::max(m_content.rows, 1);
    const QString script =
        MeasureScript + QStringLiteral("(%1,%2,%3,%4,%5)")
                            .arg(m_content.mode)
                            .arg(columns)
                            .arg(rows)
                            .arg(JsString(m_content.sample(rows, columns)), JsString(m_content.sample(1, 1)));
    const QPointer<VirtualPage> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
        if (self)
            self->ApplyMeasure(result);
    });
}

void VirtualPage::ApplyMeasure(const QVariant &result)
{
    m_measuring = false;
    qCDebug(lcPage) << "measured in" << m_measureTimer.elapsed() << "ms";
    const QVariantMap map = result.toMap();

    const QVariantList xs = map.value(QStringLiteral("xs")).toList();
    const QVariantList ys = map.value(QStringLiteral("ys")).toList();
    if (xs.isEmpty() || ys.isEmpty())
        return; // the page is gone or not ours any more
    m_columnX.resize(xs.size());
    for (qsizetype i = 0; i < xs.size(); ++i)
        m_columnX[i] = xs[i].toDouble();
    m_rowY.resize(ys.size());
    for (qsizetype i = 0; i < ys.size(); ++i)
        m_rowY[i] = ys[i].toDouble();
    m_windowOrigin =
        QPointF(map.value(QStringLiteral("qx")).toDouble(), map.value(QStringLiteral("qy")).toDouble());
    m_pageSize =
        QSizeF(map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
    m_contentSize = QSizeF(map.value(QStringLiteral("contentWidth")).toDouble(),
                           map.value(QStringLiteral("contentHeight")).toDouble());
    // Cells spaced evenly are boxes of one size that touch: as a picture scaled to that size they
    // paint the same pixels.
    m_paintCells = m_content.mode == 1 && m_content.rgb && m_columnX.size() > 1 && m_rowY.size() > 1 &&
                   EvenlySpaced(m_columnX) && EvenlySpaced(m_rowY);
    m_measured = true;
    ++m_generation;
    qCDebug(lcPage) << "measured" << m_columnX.size() << m_rowY.size() << m_pageSize << m_windowOrigin;
    m_window = QRect();
    Update();
}

bool VirtualPage::EvenlySpaced(const QVector<double> &starts)
{
    const double pitch = starts[1] - starts[0];
    if (!(pitch > 0))
        return false;
    for (qsizetype i = 1; i < starts.size(); ++i) {
        if (std::abs(starts[i] - starts[0] - pitch * double(i)) > 1e-3)
            return false;
    }
    return true;
}

int VirtualPage::IndexAt(const QVector<double> &starts, double position)
{
    const auto it = std::upper_bound(starts.cbegin(), starts.cend(), position);
    return std::max(0, int(it - starts.cbegin()) - 1);
}

QRect VirtualPage::WantedWindow(const QRectF &view) const
{
    // Rows and columns that touch the view, with two more on each side: characters reach into
    // the lines next to theirs.
    const int lastColumn = int(m_columnX.size()) - 1;
    const int lastRow = int(m_rowY.size()) - 1;
    const int c0 = std::max(0, IndexAt(m_columnX, view.left()) - 2);
    const int c1 = std::min(lastColumn, IndexAt(m_columnX, view.right()) + 2);
    const int r0 = std::max(0, IndexAt(m_rowY, view.top()) - 2);
    const int r1 = std::min(lastRow, IndexAt(m_rowY, view.bottom()) + 2);
    return QRect(QPoint(c0, r0), QPoint(c1, r1));
}

QString VirtualPage::WindowScript(const QRect &window) const
{
    if (m_paintCells) {
        // One picture pixel a cell, scaled without smoothing to the cells' size and placed where the
        // first cell's box starts. An image, not a canvas: with page scripts off a canvas shows
        // only its fallback content. A data address of a BMP loads at once and needs no decoder
        // state, so the image is in place as soon as the window is.
        const double pitchX = m_columnX[1] - m_columnX[0];
        const double pitchY = m_rowY[1] - m_rowY[0];
        const QByteArray rgb = m_content.rgb(window.top(), window.height(), window.left(), window.width());
        const QImage image(reinterpret_cast<const uchar *>(rgb.constData()), window.width(), window.height(),
                           qsizetype(window.width()) * 3, QImage::Format_RGB888);
        QBuffer bmp;
        bmp.open(QIODevice::WriteOnly);
        image.save(&bmp, "BMP");
        return QStringLiteral(
                   "(function(l,t,w,h,d){var e=document.getElementById('tavoline-window');if(!e)return 0;"
                   "var i=document.createElement('img');"
                   "i.style.cssText='display:block;width:'+w+'px;height:'+h+'px;image-rendering:pixelated';"
                   "i.src='data:image/bmp;base64,'+d;"
                   "e.style.left=l+'px';e.style.top=t+'px';e.replaceChildren(i);"
                   "return e.getBoundingClientRect().width;})(%1,%2,%3,%4,'%5')")
            .arg(Number(m_columnX[window.left()]), Number(m_rowY[window.top()]),
                 Number(pitchX * window.width()), Number(pitchY * window.height()),
                 QString::fromLatin1(bmp.data().toBase64()));
    }
    const QByteArray html = m_content.html(window.top(), window.height(), window.left(), window.width());
    const double left = m_columnX[window.left()] - m_windowOrigin.x();
    const double top = m_rowY[window.top()] - m_windowOrigin.y();
    return QStringLiteral("(function(h){var w=document.getElementById('tavoline-window');if(!w)return 0;"
                          "w.style.left='%1px';w.style.top='%2px';w.innerHTML=h;"
                          "return w.getBoundingClientRect().width;})(%3)")
        .arg(Number(left), Number(top), JsString(html));
}

void VirtualPage::Update()
{
    if (!m_measured || m_measuring)
        return;
    if (m_busy) {
        m_dirty = true;
        return;
    }
    QWebEnginePage *page = m_view->page();
    const double zoom = page->zoomFactor() > 0 ? page->zoomFactor() : 1.0;
    const QRectF view(page->scrollPosition(), QSizeF(m_view->size()) / zoom);
    const QRect visible = WantedWindow(view);
    if (!m_window.isEmpty() && m_window.contains(visible))
        return;

    // A quarter of a view more on every side, so that scrolling on shows rows already there; less when
    // that would pass the element limit, and only the middle of the view when even the view does.
    QRect window = visible;
    const qint64 limit = m_paintCells ? MaxPaintedCells : MaxWindowElements;
    const qint64 area = qint64(visible.width()) * visible.height();
    if (area > limit) {
        const double scale = std::sqrt(double(limit) / double(area));
        const int w = std::max(1, int(visible.width() * scale));
        const int h = std::max(1, int(limit / w));
        window = QRect(visible.center().x() - w / 2, visible.center().y() - h / 2, w, h);
    } else {
        // Painted cells are cheap: half a view on each side instead of a quarter.
        int marginX = visible.width() / (m_paintCells ? 2 : 4);
        int marginY = visible.height() / (m_paintCells ? 2 : 4);
        while (qint64(visible.width() + 2 * marginX) * (visible.height() + 2 * marginY) > limit) {
            marginX /= 2;
            marginY /= 2;
        }
        window = visible.adjusted(-marginX, -marginY, marginX, marginY);
    }
    // Glyph positions add up from the start of a row's text; starting a window on a multiple of
    // 64 columns starts it on a whole unit of the engine's layout grid (1/64 pixel), so every
    // glyph lands where it does in the whole page.
    if (!m_paintCells)
        window.setLeft(window.left() / ColumnAlignment * ColumnAlignment);
    window &= QRect(0, 0, int(m_columnX.size()), int(m_rowY.size()));

    const QString script = WindowScript(window);
    qCDebug(lcPage) << "window" << window << "for" << view << "script" << script.size();
    m_busy = true;
    const int generation = m_generation;
    const QPointer<VirtualPage> self(this);
    QElapsedTimer sent;
    sent.start();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [self, window, generation, sent](const QVariant &) {
                            if (!self)
                                return;
                            qCDebug(lcPage) << "placed in" << sent.elapsed() << "ms";
                            self->m_busy = false;
                            if (generation == self->m_generation)
                                self->m_window = window;
                            emit self->windowPlaced(window);
                            if (!self->m_shown) {
                                self->m_shown = true;
                                emit self->shown();
                            }
                            if (self->m_dirty || generation != self->m_generation) {
                                self->m_dirty = false;
                                self->Update();
                            }
                        });
}
