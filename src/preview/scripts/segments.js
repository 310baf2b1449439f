// Puts row segments of coloured characters in the window: empties it first if asked, removes the
// segments named in `gone`, moves segments and gives their characters new colours (`moves` holds
// six strings a segment: its key, its new key, left, top, width and how many characters it has;
// `colours` six hex digits a character, in order), then adds the new segments' HTML. A segment
// whose characters are not as expected leaves the page instead, and its new key is answered so
// that it is laid out anew. With `warm`, the characters of the new segments get their colour
// attribute's value as their own style before they are laid out, as warm.js does.
(function(ids, clear, gone, moves, colours, h, warm) {
var w = document.getElementById(ids.window);
if (!w) return [];
if (clear) { w.replaceChildren(); w.style.left = '0'; w.style.top = '0'; }
for (var i = 0; i < gone.length; ++i) {
  var t = document.getElementById(ids.segment + gone[i]);
  if (t) t.remove();
}
var failed = [], at = 0;
for (i = 0; i < moves.length; i += 6) {
  var d = document.getElementById(ids.segment + moves[i]), n = +moves[i + 5];
  var f = d ? d.querySelectorAll('font font') : [];
  if (f.length !== n) {
    if (d) d.remove();
    failed.push(moves[i + 1]);
    at += 6 * n;
    continue;
  }
  var s = d.style;
  d.id = ids.segment + moves[i + 1];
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
})
