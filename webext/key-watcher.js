(function (tell) {
  'use strict';
  addEventListener('focus', () => tell('focus', location.href, String(window.origin)), true);
  const modifiers = new Set(['Control', 'Alt', 'AltGraph', 'Shift', 'Meta', 'OS']);
  addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.altKey) && !modifiers.has(e.key)) tell('key', '', '');
  }, true);
})
