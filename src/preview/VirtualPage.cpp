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
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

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
const QString MeasureScript = QStringLiteral(R"((function(mode, columns, rows, step, sample, one) {
var b = document.body, sp = document.getElementById('tavoline-space');
if (!b || !sp) return null;
// Every step-th index, the second and the last: where the elements in between are can be
// worked out from these.
function indices(count) {
  var out = [0];
  if (count > 1) out.push(1);
  for (var i = step; i < count - 1; i += step) if (i > 1) out.push(i);
  if (count > 2) out.push(count - 1);
  return out;
}
// Where the first element of the given columns (in the first row) and rows (in the first
// column) starts.
function points(root, columns, cx, ry) {
  var at, list, range;
  if (mode === 2) {
    var t = root.firstChild;
    range = document.createRange();
    at = function(offset) {
      if (!t || offset >= t.length) return null;
      range.setStart(t, offset); range.setEnd(t, offset + 1);
      return range.getBoundingClientRect();
    };
  } else {
    list = root.querySelectorAll(mode === 1 ? 'td' : 'font');
    at = function(index) { return index < list.length ? list[index].getBoundingClientRect() : null; };
  }
  var xs = [], ys = [], i, r;
  for (i = 0; i < cx.length; ++i) {
    r = at(cx[i]); if (!r) return null; xs.push(r.left + scrollX);
  }
  for (i = 0; i < ry.length; ++i) {
    var k = ry[i];
    r = at(k === 0 ? 0 : (mode === 2 ? columns + 1 + (k - 1) * 2 : columns + k - 1));
    if (!r) return null; ys.push(r.top + scrollY);
  }
  return {xs: xs, ys: ys};
}
function firstElement(nodes) {
  for (var i = 0; i < nodes.length; ++i) if (nodes[i].nodeType === 1) return nodes[i];
  return null;
}
b.style.overflowAnchor = 'none';
// Nothing but the sample may reach out: the spacer and what the window holds from before stay out.
var win = document.getElementById('tavoline-window');
sp.style.display = 'none';
if (win) win.style.display = 'none';
var wrap = b.style.whiteSpace;
b.style.whiteSpace = 'nowrap';
b.insertAdjacentHTML('afterbegin', sample);
// One text node per text, as the whole page has once it is shown: the parser cuts long texts.
b.normalize();
var added = [];
for (var n = b.firstChild; n && n !== sp; n = n.nextSibling) added.push(n);
var cx = indices(columns), ry = indices(rows);
var p = points(firstElement(added), columns, cx, ry);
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
if (win) win.style.display = '';
var probe = document.createElement('div');
probe.setAttribute('style', document.getElementById('tavoline-window').getAttribute('style'));
probe.style.visibility = 'hidden';
probe.style.left = '0'; probe.style.top = '0';
b.appendChild(probe);
probe.innerHTML = one;
var q = points(firstElement(probe.childNodes), 1, [0], [0]);
b.removeChild(probe);
sp.style.width = size[0] + 'px'; sp.style.height = size[1] + 'px'; sp.style.display = '';
// What the scroll bars take of the view.
var bars = [Math.max(0, innerWidth - se.clientWidth), Math.max(0, innerHeight - se.clientHeight)];
if (!p || !q) return null;
return {cx: cx, xs: p.xs, ry: ry, ys: p.ys, qx: q.xs[0], qy: q.ys[0], width: size[0], height: size[1],
        barWidth: bars[0], barHeight: bars[1],
        contentWidth: content[0], contentHeight: content[1]};
}))");

// Puts row segments of coloured characters in the window: empties it first if asked, removes the
// segments named in `gone`, moves segments and gives their characters new colours (`moves` holds
// six strings a segment: its key, its new key, left, top, width and how many characters it has;
// `colours` six hex digits a character, in order), then adds the new segments' HTML. A segment
// whose characters are not as expected leaves the page instead, and its new key is answered so
// that it is laid out anew. With `warm`, the characters of the new segments get their colour
// attribute's value as their own style before they are laid out, as the warming below does.
const QString SegmentsScript = QStringLiteral(R"((function(clear, gone, moves, colours, h, warm) {
var w = document.getElementById('tavoline-window');
if (!w) return [];
if (clear) { w.replaceChildren(); w.style.left = '0'; w.style.top = '0'; }
for (var i = 0; i < gone.length; ++i) {
  var t = document.getElementById('t' + gone[i]);
  if (t) t.remove();
}
var failed = [], at = 0;
for (i = 0; i < moves.length; i += 6) {
  var d = document.getElementById('t' + moves[i]), n = +moves[i + 5];
  var f = d ? d.querySelectorAll('font font') : [];
  if (f.length !== n) {
    if (d) d.remove();
    failed.push(moves[i + 1]);
    at += 6 * n;
    continue;
  }
  var s = d.style;
  d.id = 't' + moves[i + 1];
  s.left = moves[i + 2] + 'px'; s.top = moves[i + 3] + 'px'; s.width = moves[i + 4] + 'px';
  s.zIndex = moves[i + 1];
  // As the element's own style, not its colour attribute: the engine then restyles it from
  // its current style, about three times faster once the element has been recoloured before.
  for (var j = 0; j < n; ++j, at += 6) f[j].style.color = '#' + colours.substr(at, 6);
}
var last = w.lastChild;
w.insertAdjacentHTML('beforeend', h);
if (warm) {
  for (var e = last ? last.nextSibling : w.firstChild; e; e = e.nextSibling) {
    if (e.nodeType !== 1) continue;
    var g = e.querySelectorAll('font font');
    for (var k = 0; k < g.length; ++k) g[k].style.color = g[k].getAttribute('color');
  }
}
w.getBoundingClientRect();
return failed;
}))");

// Gives the characters of the named segments their colour attribute's value as their own style,
// which changes nothing on screen but makes the next recolouring of them cheap.
const QString WarmScript = QStringLiteral(R"((function(keys) {
for (var i = 0; i < keys.length; ++i) {
  var d = document.getElementById('t' + keys[i]);
  if (!d) continue;
  var f = d.querySelectorAll('font font');
  for (var j = 0; j < f.length; ++j) {
    var c = f[j].getAttribute('color');
    if (c && !f[j].style.color) f[j].style.color = c;
  }
}
return [];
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
    : QObject(parent), m_view(view), m_content(std::move(content)), m_remeasureTimer(new QTimer(this)),
      m_warmTimer(new QTimer(this))
{
    m_warmTimer->setSingleShot(true);
    connect(m_warmTimer, &QTimer::timeout, this, &VirtualPage::Warm);
    m_remeasureTimer->setSingleShot(true);
    m_remeasureTimer->setInterval(50);
    connect(m_remeasureTimer, &QTimer::timeout, this, &VirtualPage::Remeasure);
    connect(m_view, &CHtmlCtrl::fragmentShown, this, &VirtualPage::OnPageReady);
    connect(m_view->page(), &QWebEnginePage::scrollPositionChanged, this, [this] { Update(); });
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

void VirtualPage::SetPixelsReady()
{
    m_pixelsReady = true;
    Update();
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
    const auto [rows, columns] = SampleSize();
    const QString script =
        MeasureScript + QStringLiteral("(%1,%2,%3,%4,%5,%6)")
                            .arg(m_content.mode)
                            .arg(columns)
                            .arg(rows)
                            .arg(m_measureStep)
                            .arg(JsString(m_content.sample(rows, columns)), JsString(m_content.sample(1, 1)));
    const QPointer<VirtualPage> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
        if (self)
            self->ApplyMeasure(result);
    });
}

std::pair<int, int> VirtualPage::SampleSize() const
{
    const int rows = std::max(m_content.rows, 1);
    const int columns = std::max(m_content.columns, 1);
    if (m_content.mode != 0 || m_measureStep == 1 || m_sampleWhole)
        return {rows, columns};
    // Elements are sized in 1/64 pixel: 64 of them span whole pixels, so the page reaches exactly
    // as many pixels further as the left-out ones span, however the engine rounds its size.
    const auto shortened = [](int count, int limit) { return count - std::max(0, count - limit) / 64 * 64; };
    return {shortened(rows, m_sampleLimit.height()), shortened(columns, m_sampleLimit.width())};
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
    const int columns = std::max(m_content.columns, 1);
    const int rows = std::max(m_content.rows, 1);
    const auto [sampleRows, sampleColumns] = SampleSize();
    // Windows start on any row, and in modes 0 and 1 on any column: those places must be exact.
    // Text starts windows only on columns that were measured; between them, the columns are only
    // looked up to find the view. A shortened sample must be evenly spaced, which carries on.
    const bool filled =
        Fill(map.value(QStringLiteral("cx")).toList(), xs, columns, m_content.mode != 2, m_columnX) &&
        Fill(map.value(QStringLiteral("ry")).toList(), ys, rows, true, m_rowY);
    QSizeF pageSize(map.value(QStringLiteral("width")).toDouble(),
                    map.value(QStringLiteral("height")).toDouble());
    QSizeF contentSize(map.value(QStringLiteral("contentWidth")).toDouble(),
                       map.value(QStringLiteral("contentHeight")).toDouble());
    if (!filled) {
        if (sampleRows < rows || sampleColumns < columns) {
            qCDebug(lcPage) << "uneven sample: measuring the whole first row and column";
            m_sampleWhole = true;
        } else {
            qCDebug(lcPage) << "uneven layout: measuring every element";
            m_measureStep = 1;
        }
        Remeasure();
        return;
    }
    // The rows and columns left out of the sample: the page reaches that much further. Where they
    // were left out, the sample must have overflowed the view already, or the scroll bars differ:
    // if it did not, a sample that does is measured instead.
    const QSizeF view = ViewSize();
    bool overflowed = true;
    const auto extend = [&](const QVector<double> &starts, int left, double &page, double &content,
                            double viewExtent, int &limit) {
        if (left <= 0)
            return;
        const double pitch = starts[1] - starts[0];
        if (!(page > 0)) {
            overflowed = false;
            const double needed = pitch > 0 ? std::ceil(viewExtent / pitch) + 64 : 0;
            if (needed > limit && needed < double(std::numeric_limits<int>::max()))
                limit = int(needed);
            else
                m_sampleWhole = true;
        }
        page += pitch * left;
        content += pitch * left;
    };
    extend(m_columnX, columns - sampleColumns, pageSize.rwidth(), contentSize.rwidth(), view.width(),
           m_sampleLimit.rwidth());
    extend(m_rowY, rows - sampleRows, pageSize.rheight(), contentSize.rheight(), view.height(),
           m_sampleLimit.rheight());
    if (!overflowed) {
        qCDebug(lcPage) << "the sample fits in the view: measuring" << m_sampleLimit;
        Remeasure();
        return;
    }
    m_windowOrigin =
        QPointF(map.value(QStringLiteral("qx")).toDouble(), map.value(QStringLiteral("qy")).toDouble());
    if (sampleRows < rows || sampleColumns < columns) {
        // The spacer was given the sample's size; the page is as large as the whole picture's.
        m_view->page()->runJavaScript(
            QStringLiteral("(function(){var sp=document.getElementById('tavoline-space');"
                           "if(sp){sp.style.width='%1px';sp.style.height='%2px';}})()")
                .arg(Number(pageSize.width()), Number(pageSize.height())),
            QWebEngineScript::ApplicationWorld);
    }
    m_pageSize = pageSize;
    m_contentSize = contentSize;
    m_scrollBars = QSizeF(map.value(QStringLiteral("barWidth")).toDouble(),
                          map.value(QStringLiteral("barHeight")).toDouble());
    // Cells spaced evenly are boxes of one size that touch: as a picture scaled to that size they
    // paint the same pixels.
    m_paintCells = m_content.mode == 1 && m_content.rgb && m_columnX.size() > 1 && m_rowY.size() > 1 &&
                   EvenlySpaced(m_columnX) && EvenlySpaced(m_rowY);
    m_tiled = m_content.mode == 0;
    m_segments.clear();
    m_cold.clear();
    m_clearSegments = true;
    m_measured = true;
    ++m_generation;
    qCDebug(lcPage) << "measured" << m_columnX.size() << m_rowY.size() << m_pageSize << m_windowOrigin;
    m_window = QRect();
    Update();
}

bool VirtualPage::Fill(const QVariantList &indices, const QVariantList &values, int count, bool exact,
                       QVector<double> &out)
{
    if (indices.size() != values.size() || values.isEmpty())
        return false;
    QVector<int> at(indices.size());
    QVector<double> measured(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        at[i] = indices[i].toInt();
        measured[i] = values[i].toDouble();
    }
    out.resize(count);
    if (measured.size() == count) {
        std::copy(measured.cbegin(), measured.cend(), out.begin());
        return true;
    }
    // Line boxes and elements are sized on the engine's layout grid, so evenly sized ones start at
    // exact multiples of their pitch: then every place follows from the first two.
    const double pitch = at.size() > 1 ? measured[1] - measured[0] : 0;
    bool linear = true;
    for (qsizetype i = 0; i < at.size() && linear; ++i)
        linear = std::abs(measured[i] - (measured[0] + pitch * at[i])) < 1e-6;
    if (linear) {
        for (int i = 0; i < count; ++i)
            out[i] = measured[0] + pitch * i;
        return true;
    }
    if (exact)
        return false;
    // Between two measured places, evenly.
    for (qsizetype k = 0; k + 1 < at.size(); ++k) {
        const double step = (measured[k + 1] - measured[k]) / double(at[k + 1] - at[k]);
        for (int i = at[k]; i < at[k + 1]; ++i)
            out[i] = measured[k] + step * (i - at[k]);
    }
    out[at.last()] = measured.last();
    return true;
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
                          "w.style.left='%1px';w.style.top='%2px';w.innerHTML=h;w.normalize();"
                          "return w.getBoundingClientRect().width;})(%3)")
        .arg(Number(left), Number(top), JsString(html));
}

QSizeF VirtualPage::ViewSize() const
{
    const double zoom = m_view->page()->zoomFactor() > 0 ? m_view->page()->zoomFactor() : 1.0;
    return QSizeF(m_view->size()) / zoom;
}

QRectF VirtualPage::ViewRect() const
{
    const QSizeF size = ViewSize() - m_scrollBars;
    return QRectF(m_view->page()->scrollPosition(), size.expandedTo(QSizeF(1, 1)));
}

bool VirtualPage::IsSettled() const
{
    return !IsPending() && !m_busy && m_cold.empty();
}

bool VirtualPage::IsPending() const
{
    if (m_measuring)
        return true;
    if (!m_tiled)
        return m_busy;
    if (!m_measured)
        return false;
    if (m_busy)
        return true;
    return m_clearSegments || !Missing(WantedWindow(ViewRect())).isEmpty();
}

void VirtualPage::Update()
{
    if (!m_measured || m_measuring || !m_pixelsReady)
        return;
    if (m_busy) {
        m_dirty = true;
        return;
    }
    const QRect visible = WantedWindow(ViewRect());
    if (m_tiled)
        UpdateSegments(visible);
    else
        UpdateWindow(visible);
}

void VirtualPage::UpdateWindow(const QRect &visible)
{
    if (!m_window.isEmpty() && m_window.contains(visible))
        return;

    // A margin on every side, so that scrolling on shows rows already there; less when that would
    // pass the element limit, and only the middle of the view when even the view does.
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
    // Glyph positions in a text add up from its start; starting a window on a multiple of 64
    // columns starts it on a whole unit of the engine's layout grid (1/64 pixel), so every glyph
    // lands where it does in the whole page.
    if (!m_paintCells)
        window.setLeft(window.left() / ColumnAlignment * ColumnAlignment);
    window &= QRect(0, 0, int(m_columnX.size()), int(m_rowY.size()));
    Send(WindowScript(window), window);
}

QVector<QRect> VirtualPage::Missing(const QRect &area) const
{
    QVector<QRect> gaps;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        int from = area.left();
        // Segments of this row that start before the area may reach into it.
        auto it = m_segments.upper_bound(SegmentKey(row, from));
        if (it != m_segments.begin() && std::prev(it)->first >= SegmentKey(row, 0))
            --it;
        for (; it != m_segments.end() && it->first < SegmentKey(row + 1, 0) && from <= area.right(); ++it) {
            const int first = int(it->first - SegmentKey(row, 0));
            const int end = it->second;
            if (end <= from)
                continue;
            if (first > from)
                gaps.append(QRect(from, row, std::min(first, area.right() + 1) - from, 1));
            from = std::max(from, end);
        }
        if (from <= area.right())
            gaps.append(QRect(from, row, area.right() + 1 - from, 1));
    }
    return gaps;
}

double VirtualPage::SegmentWidth(int first, int count) const
{
    const double pitch = m_columnX.size() > 1 ? m_columnX[1] - m_columnX[0] : 0;
    const int last = first + count - 1;
    // A row's last segment ends where its last character does: a box reaching further would widen
    // the page's scroll range.
    if (last == m_columnX.size() - 1)
        return m_columnX[last] - m_columnX[first] + pitch;
    return std::ceil(m_columnX[last] - m_columnX[first] + 2 * pitch);
}

QByteArray VirtualPage::SegmentHtml(int row, int first, int count) const
{
    // Every character is an element of its own, placed on the engine's layout grid from its row's
    // start, so a segment starting at any column lays out as that part of the whole row. Segments
    // are painted in the whole page's order (row by row, left to right) where glyphs overlap.
    const qint64 key = SegmentKey(row, first);
    return "<div id=\"t" + QByteArray::number(key) +
           "\" style=\"position:absolute;left:" + Number(m_columnX[first] - m_windowOrigin.x()).toLatin1() +
           "px;top:" + Number(m_rowY[row] - m_windowOrigin.y()).toLatin1() +
           "px;width:" + Number(SegmentWidth(first, count)).toLatin1() +
           "px;z-index:" + QByteArray::number(key) + "\">" + m_content.html(row, 1, first, count) + "</div>";
}

QRect VirtualPage::SegmentColumnsAround(const QRect &area) const
{
    const int last = int(m_columnX.size()) - 1;
    const int left = area.left() / SegmentColumns * SegmentColumns;
    const int right = std::min(last, (area.right() / SegmentColumns + 1) * SegmentColumns - 1);
    return QRect(QPoint(left, area.top()), QPoint(right, area.bottom()));
}

void VirtualPage::UpdateSegments(const QRect &visible)
{
    const QVector<QRect> wanted = Missing(SegmentColumnsAround(visible));
    if (wanted.isEmpty()) {
        // Chunk after chunk once warming has begun; it begins when the view has stayed put.
        if (!m_cold.empty())
            m_warmTimer->start(m_warming ? 0 : WarmDelayMs);
        return;
    }
    m_warming = false;
    m_warmTimer->stop();
    const QRect all(0, 0, int(m_columnX.size()), int(m_rowY.size()));

    // Segments more than half a view away go: every segment in the page adds to the cost of
    // placing the next ones.
    const QRect keep = SegmentColumnsAround(visible.adjusted(-visible.width() / 2, -visible.height() / 2,
                                                             visible.width() / 2, visible.height() / 2) &
                                            all);
    // Segments that leave are reused for segments of the same length that come: moving a segment
    // and giving its characters their new colours costs the engine a fraction of laying new ones
    // out, and paints the same. When those run out, segments kept around the view are taken too,
    // farthest first. What is not reused leaves the page.
    const QRect need = SegmentColumnsAround(visible);
    std::multimap<int, qint64> leaving;              // length -> SegmentKey
    std::vector<std::tuple<int, int, qint64>> spare; // distance from the view, length, SegmentKey
    if (!m_clearSegments) {
        for (auto it = m_segments.begin(); it != m_segments.end();) {
            const QRect segment = SegmentRect(it->first, it->second);
            const int row = segment.top();
            const int first = segment.left();
            if (!keep.intersects(segment)) {
                leaving.emplace(segment.width(), it->first);
                m_cold.erase(it->first);
                it = m_segments.erase(it);
                continue;
            }
            if (!need.intersects(segment)) {
                const int distance = std::max({0, visible.top() - row, row - visible.bottom()}) +
                                     std::max({0, visible.left() - segment.right(), first - visible.right()});
                spare.emplace_back(distance, segment.width(), it->first);
            }
            ++it;
        }
    }
    std::sort(spare.begin(), spare.end(), std::greater<>());
    std::multimap<int, qint64> kept; // length -> SegmentKey, farthest first
    for (const auto &[distance, length, key] : spare)
        kept.emplace(length, key);
    const bool reuse = bool(m_content.rgb);
    const auto reusable = [&](int length) -> qint64 {
        if (!reuse)
            return -1;
        for (std::multimap<int, qint64> *pool : {&leaving, &kept}) {
            const auto it = pool->find(length);
            if (it != pool->end()) {
                const qint64 key = it->second;
                pool->erase(it);
                m_segments.erase(key);
                m_cold.erase(key);
                return key;
            }
        }
        return -1;
    };
    // The first view is prepared as it is laid out: the first jump may come as soon as it shows,
    // before the view has stayed put for the warming to run.
    const bool warmNow = !m_shown;
    QByteArray html;
    QStringList moves;
    QByteArray colours;
    QRect placed;
    for (const QRect &gap : std::as_const(wanted)) {
        for (int first = gap.left(); first <= gap.right();) {
            const int end = std::min(gap.right() + 1, (first / SegmentColumns + 1) * SegmentColumns);
            const int count = end - first;
            const qint64 key = SegmentKey(gap.top(), first);
            const qint64 from = reusable(count);
            if (from >= 0) {
                moves << QString::number(from) << QString::number(key)
                      << Number(m_columnX[first] - m_windowOrigin.x())
                      << Number(m_rowY[gap.top()] - m_windowOrigin.y()) << Number(SegmentWidth(first, count))
                      << QString::number(count);
                colours += m_content.rgb(gap.top(), 1, first, count).toHex();
            } else {
                html += SegmentHtml(gap.top(), first, count);
                if (!warmNow)
                    m_cold.insert(key);
            }
            m_segments[key] = end;
            first = end;
        }
        placed |= gap;
    }
    QStringList gone;
    for (const auto &[length, key] : leaving)
        gone << QString::number(key);
    const QString script =
        SegmentsScript +
        QStringLiteral("(%1,[%2],[%3],'%4',%5,%6)")
            .arg(m_clearSegments ? QStringLiteral("true") : QStringLiteral("false"),
                 gone.join(QLatin1Char(',')),
                 moves.isEmpty() ? QString()
                                 : QLatin1Char('\'') + moves.join(QStringLiteral("','")) + QLatin1Char('\''),
                 QString::fromLatin1(colours), JsString(html),
                 warmNow ? QStringLiteral("true") : QStringLiteral("false"));
    m_clearSegments = false;
    Send(script, placed);
}

void VirtualPage::Warm()
{
    if (!m_tiled || m_busy || m_measuring || m_cold.empty())
        return;
    QStringList keys;
    for (auto it = m_cold.begin(); it != m_cold.end() && keys.size() < WarmSegments;) {
        keys << QString::number(*it);
        it = m_cold.erase(it);
    }
    m_warming = true;
    Send(WarmScript + QStringLiteral("([%1])").arg(keys.join(QLatin1Char(','))), QRect());
}

void VirtualPage::Send(const QString &script, const QRect &placed)
{
    qCDebug(lcPage) << "placing" << placed << "script" << script.size();
    m_busy = true;
    const int generation = m_generation;
    const QPointer<VirtualPage> self(this);
    QElapsedTimer sent;
    sent.start();
    m_view->page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld, [self, placed, generation, sent](const QVariant &result) {
            if (!self)
                return;
            qCDebug(lcPage) << "placed in" << sent.elapsed() << "ms";
            self->m_busy = false;
            if (generation == self->m_generation) {
                if (self->m_tiled) {
                    // Segments that could not be reused are gone: the
                    // next update lays them out anew.
                    for (const QVariant &key : result.toList())
                        self->m_segments.erase(key.toLongLong());
                    // The bounding rectangle of the segments in the page.
                    QRect bounds;
                    for (const auto &[key, end] : self->m_segments)
                        bounds |= self->SegmentRect(key, end);
                    self->m_window = bounds;
                } else {
                    self->m_window = placed;
                }
            }
            emit self->windowPlaced(placed);
            if (!self->m_shown) {
                self->m_shown = true;
                emit self->shown();
            }
            // Go on: a view that moved meanwhile, a new layout, or coloured
            // characters that could not be reused and are still missing.
            if (self->m_dirty || generation != self->m_generation || self->m_tiled) {
                self->m_dirty = false;
                self->Update();
            }
        });
}
