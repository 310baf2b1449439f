// Gives the characters of the named segments their colour attribute's value as their own style,
// which changes nothing on screen but makes the next recolouring of them cheap.
(function(ids, keys) {
for (var i = 0; i < keys.length; ++i) {
  var d = document.getElementById(ids.segment + keys[i]);
  if (!d) continue;
  var f = d.querySelectorAll('font font');
  for (var j = 0; j < f.length; ++j) {
    var c = f[j].getAttribute('color');
    if (c && !f[j].style.color) f[j].style.color = c;
  }
}
return [];
})
