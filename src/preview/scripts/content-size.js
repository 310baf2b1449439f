// How far a page's content reaches, in CSS pixels: the range's box with the body's margins.
(function(range) {
var box = range.getBoundingClientRect(), style = getComputedStyle(document.body);
return [box.right + scrollX + (parseFloat(style.marginRight) || 0),
        box.bottom + scrollY + (parseFloat(style.marginBottom) || 0)];
})
