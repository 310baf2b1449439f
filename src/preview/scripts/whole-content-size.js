// The content size of a whole page: everything in its body.
(function(contentSize) {
var b = document.body;
if (!b || !b.firstChild) return [0, 0];
var r = document.createRange();
r.selectNodeContents(b);
return contentSize(r);
})
