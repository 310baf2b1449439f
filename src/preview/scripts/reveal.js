// Releases a page whose body is held back and lays it out once. The parser cuts a long text into
// nodes of at most 65536 characters, wherever the data's chunks happen to end, and the engine
// shapes each node on its own: glyphs after a cut land a subpixel away from where one text puts
// them. Joined first, a text looks the same however it arrived.
(function(holdId) {
var hold = document.getElementById(holdId);
if (document.body) document.body.normalize();
if (hold && hold.parentNode === document.head) hold.remove();
return document.body ? document.body.offsetHeight : 0;
})
