(function (tell) {
  'use strict';
  const nav = window.navigation;
  if (!nav) return;
  nav.addEventListener('navigate', (e) => {
    if (!e.isTrusted || e.destination.sameDocument || e.downloadRequest !== null) return;
    tell(String(e.destination.url));
  });
})
