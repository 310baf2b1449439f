// Lays the sample out as the whole page's body would (first row as wide as the picture, first
// column as high), and reads where every column and row starts, where the first element sits in a
// window element, and the page's scroll size. Rows never wrap: the body is made nowrap while
// measuring, as the window is. `kind` names the elements: 'characters' (font elements), 'cells'
// (td elements) or 'text' (the characters of one text, rows ended by a line break).
(function(ids, contentSize, kind, columns, rows, step, sample, one) {
var b = document.body, sp = document.getElementById(ids.space);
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
  if (kind === 'text') {
    var t = root.firstChild;
    range = document.createRange();
    at = function(offset) {
      if (!t || offset >= t.length) return null;
      range.setStart(t, offset); range.setEnd(t, offset + 1);
      return range.getBoundingClientRect();
    };
  } else {
    list = root.querySelectorAll(kind === 'cells' ? 'td' : 'font');
    at = function(index) { return index < list.length ? list[index].getBoundingClientRect() : null; };
  }
  var xs = [], ys = [], i, r;
  for (i = 0; i < cx.length; ++i) {
    r = at(cx[i]); if (!r) return null; xs.push(r.left + scrollX);
  }
  for (i = 0; i < ry.length; ++i) {
    var k = ry[i];
    r = at(k === 0 ? 0 : (kind === 'text' ? columns + 1 + (k - 1) * 2 : columns + k - 1));
    if (!r) return null; ys.push(r.top + scrollY);
  }
  return {xs: xs, ys: ys};
}
function firstElement(nodes) {
  for (var i = 0; i < nodes.length; ++i) if (nodes[i].nodeType === 1) return nodes[i];
  return null;
}
b.style.overflowAnchor = 'none';
// Hiding the spacer shrinks the page, which may pull the view back into it: the spacer gets its
// size back (the sample's, the first time) and the view goes back to where it was.
var sx = scrollX, sy = scrollY, spaced = sp.style.width !== '0px' || sp.style.height !== '0px';
// Nothing but the sample may reach out: the spacer and what the window holds from before stay out.
var win = document.getElementById(ids.window);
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
var content = contentSize(range);
var se = document.scrollingElement;
var size = [se.scrollWidth > se.clientWidth ? se.scrollWidth : 0,
            se.scrollHeight > se.clientHeight ? se.scrollHeight : 0];
for (var k = 0; k < added.length; ++k) b.removeChild(added[k]);
b.style.whiteSpace = wrap;
if (win) win.style.display = '';
var probe = document.createElement('div');
probe.setAttribute('style', document.getElementById(ids.window).getAttribute('style'));
probe.style.visibility = 'hidden';
probe.style.left = '0'; probe.style.top = '0';
b.appendChild(probe);
probe.innerHTML = one;
var q = points(firstElement(probe.childNodes), 1, [0], [0]);
b.removeChild(probe);
if (!spaced) { sp.style.width = size[0] + 'px'; sp.style.height = size[1] + 'px'; }
sp.style.display = '';
// Only when it moved: setting the place drops a scroll the compositor has begun meanwhile.
if (scrollX !== sx || scrollY !== sy) scrollTo(sx, sy);
// What the scroll bars take of the view.
var bars = [Math.max(0, innerWidth - se.clientWidth), Math.max(0, innerHeight - se.clientHeight)];
if (!p || !q) return null;
return {cx: cx, xs: p.xs, ry: ry, ys: p.ys, qx: q.xs[0], qy: q.ys[0], width: size[0], height: size[1],
        barWidth: bars[0], barHeight: bars[1], view: [innerWidth, innerHeight, devicePixelRatio],
        contentWidth: content[0], contentHeight: content[1]};
})
