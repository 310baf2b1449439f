// Gives the spacer the whole page's scroll size; the view stays where it is, as far as the page
// reaches.
(function(ids, width, height) {
var sp = document.getElementById(ids.space);
if (!sp) return;
var x = scrollX, y = scrollY;
sp.style.width = width + 'px'; sp.style.height = height + 'px';
if (scrollX !== x || scrollY !== y) scrollTo(x, y);
})
