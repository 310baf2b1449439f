// Where the page is scrolled to and how large its view is, in CSS pixels, and the ratio of device
// pixels to CSS pixels (which the zoom changes): what the page itself shows, whatever the host has
// or has not been told of it.
(function() {
return [scrollX, scrollY, innerWidth, innerHeight, devicePixelRatio];
})
