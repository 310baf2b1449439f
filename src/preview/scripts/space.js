// Gives the spacer the whole page's scroll size.
(function(ids, width, height) {
var sp = document.getElementById(ids.space);
if (sp) { sp.style.width = width + 'px'; sp.style.height = height + 'px'; }
})
