// Replaces what the window holds by the markup of rows and columns, placed at left, top. One text
// node per text, as the whole page has once it is shown.
(function(ids, left, top, html) {
var w = document.getElementById(ids.window);
if (!w) return 0;
w.style.left = left + 'px'; w.style.top = top + 'px';
w.innerHTML = html;
w.normalize();
return w.getBoundingClientRect().width;
})
