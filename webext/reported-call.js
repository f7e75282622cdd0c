(function (tell, holderName, names, textArguments, replaceable, eventName) {
  'use strict';
  const apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty, text = String;
  // Read at each call: a window object kept for a new document of its origin keeps this wrapper.
  const urlGetter = describe(Document.prototype, 'URL').get, documentGetter = describe(window, 'document').get;
  const self = window;
  const url = () => text(apply(urlGetter, apply(documentGetter, self, []), []));
  const origin = @VELMORA_OWN_ORIGIN@(self);
  if (eventName !== '') {
    // isTrusted is the event's own, and cannot be changed: the page's events tell nothing.
    addEventListener(eventName, (e) => { if (e.isTrusted === true) tell(url(), origin(), true); }, true);
    return;
  }
  const holder = holderName === '' ? window : window[holderName];
  if (holder === null || (typeof holder !== 'function' && typeof holder !== 'object')) return;
  const wrap = (name, original) => ({[name]() {
    let args = arguments;
    if (textArguments) {
      args = [];
      for (let i = 0; i < arguments.length; ++i) {
        const a = arguments[i];
        const v = (typeof a === 'object' && a !== null) || typeof a === 'function' ? text(a) : a;
        define(args, i, {value: v, writable: true, enumerable: true, configurable: true});
      }
    }
    tell(url(), origin(), true);
    try {
      return apply(original, holder, args);
    } finally {
      tell('', '', false);
    }
  }})[name];
  for (let i = 0; i < names.length; ++i) {
    // The engine's own can be changed; one that cannot is already a wrapper (of a window object
    // kept for a new document), which must not be wrapped again.
    const d = describe(holder, names[i]);
    if (d !== undefined && d.configurable === false) continue;
    const original = holder[names[i]];
    if (typeof original !== 'function') continue;
    define(holder, names[i], {value: wrap(names[i], original), writable: replaceable, enumerable: true,
                              configurable: false});
  }
})
