(function (tell) {
  'use strict';
  const N = window.Notification;
  if (typeof N !== 'function') return;
  const original = N.requestPermission;
  if (typeof original !== 'function') return;
  const apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor, protoOf = Object.getPrototypeOf;
  let originGetter = null;
  for (let o = window; o !== null; o = protoOf(o)) {
    const d = describe(o, 'origin');
    if (d === undefined) continue;
    if (typeof d.get === 'function') originGetter = d.get;
    break;
  }
  // Read at each call: a window object kept for a new document of its origin keeps this wrapper.
  const urlGetter = describe(Document.prototype, 'URL').get, documentGetter = describe(window, 'document').get;
  const self = window;
  const url = () => String(apply(urlGetter, apply(documentGetter, self, []), []));
  const origin = () => originGetter === null ? 'null' : String(apply(originGetter, self, []));
  const wrapped = {requestPermission() {
    tell(url(), origin(), true);
    try {
      return apply(original, N, arguments);
    } finally {
      tell('', '', false);
    }
  }}.requestPermission;
  Object.defineProperty(N, 'requestPermission', {value: wrapped, writable: false, enumerable: true, configurable: false});
})
