// Replaces what the window holds by a picture of one pixel a cell, scaled without smoothing to the
// cells' size and placed where the first cell's box starts. An image, not a canvas: with page
// scripts off a canvas shows only its fallback content. A data address of a BMP loads at once and
// needs no decoder state, so the image is in place as soon as the window is.
(function(ids, left, top, width, height, bmp) {
var e = document.getElementById(ids.window);
if (!e) return 0;
var i = document.createElement('img');
i.style.cssText = 'display:block;width:' + width + 'px;height:' + height + 'px;image-rendering:pixelated';
i.src = 'data:image/bmp;base64,' + bmp;
e.style.left = left + 'px'; e.style.top = top + 'px';
e.replaceChildren(i);
return e.getBoundingClientRect().width;
})
