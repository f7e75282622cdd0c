// Reports what the page sees to the demo server, one request at a time so
// the server prints reports in the order they happened.
(function () {
  const id = Math.random().toString(36).slice(2) + '-' + Date.now().toString(36);
  let seq = 0;
  let chain = Promise.resolve();

  function report(obj) {
    const body = JSON.stringify(Object.assign({id, seq: seq++}, obj));
    chain = chain.then(() => fetch('report', {method: 'POST', body, keepalive: true}).catch(() => {}));
  }

  const fullscreen = () => document.documentElement.dataset.fullscreen ?? null;
  const view = () => ({w: innerWidth, h: innerHeight, dpr: devicePixelRatio});
  const targetOf = e => {
    const t = e.target && e.target.closest ? e.target.closest('[id]') : null;
    return t ? t.id : null;
  };

  report(Object.assign({type: 'load', href: location.href, page: document.title, fullscreen: fullscreen()}, view()));

  for (const type of ['mousedown', 'mouseup', 'click', 'dblclick', 'mousemove']) {
    document.addEventListener(type, e => report({type, target: targetOf(e), x: e.clientX, y: e.clientY,
                                                 button: e.button}));
  }
  document.addEventListener('keydown', e => {
    // The guarded field keeps undo and redo to itself, and Ctrl+M, Ctrl+L and Ctrl+Q, as an editor's
    // monospace, link and quote keys.
    const guarded = e.target.id === 'guarded' && e.ctrlKey && 'zmlq'.includes(e.key.toLowerCase());
    if (guarded) e.preventDefault();
    report(Object.assign({type: 'keydown', key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey,
                          target: targetOf(e), prevented: guarded}, view()));
  });
  document.addEventListener('input', e => report({type: 'input', target: targetOf(e), value: e.target.value,
                                                  inputType: e.inputType}));
  addEventListener('resize', () => report(Object.assign({type: 'resize'}, view())));
  addEventListener('velmora:lock', () => report({type: 'lock'}));
  addEventListener('pagehide', () => report({type: 'pagehide'}));
  addEventListener('blur', () => report({type: 'blur'}));
  document.addEventListener('visibilitychange', () => report({type: 'visibility', state: document.visibilityState}));
  new MutationObserver(() => report(Object.assign({type: 'fullscreen', value: fullscreen()}, view())))
    .observe(document.documentElement, {attributes: true, attributeFilter: ['data-fullscreen']});
  document.getElementById('go').addEventListener('click', () => { location.href = 'other'; });
})();
